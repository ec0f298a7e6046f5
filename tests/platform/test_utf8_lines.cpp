// Telling UTF-8 from other bytes in the lines children write.
#include "platform.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf8Lines, WhatCountsAsUtf8) {
    struct {
        const char *what;
        std::string text;
        int valid;
    } cases[] = {
        {"empty", "", 1},
        {"ASCII", "BUILD FAILED: see build.log", 1},
        {"accents", "C:\\Users\\Jos\xc3\xa9\\Velmora", 1},
        {"a four-byte character", "\xf0\x9f\x8e\xae", 1},
        {"a real U+FFFD", "\xef\xbf\xbd", 1},
        {"an OEM \xc3\xa9 (850)", "C:\\Users\\Jos\x82\\Velmora", 0},
        {"a Windows-1252 \xc3\xa9", "caf\xe9 au lait", 0},
        {"a lone continuation byte", "a\x80z", 0},
        {"an overlong slash", "\xc0\xaf", 0},
        {"a surrogate", "\xed\xa0\x80", 0},
        {"a sequence cut by the line's end", "Jos\xc3", 1},
        {"a longer sequence cut by the line's end", "x\xf0\x9f\x8e", 1},
        {"a sequence cut before more text", "Jos\xc3 z", 0},
        {"an OEM byte at the very end", "caf\x82", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(plat_utf8_valid(c.text), c.valid) << c.what;
}
