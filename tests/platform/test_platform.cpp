#include "platform.h"
#include "test_util.h"

#include <algorithm>
#include <gtest/gtest.h>

TEST(PlatformText, RoundTrips) {
    const std::string texts[] = {"", "plain", "Français", "€ and 𝄞", "日本語 ✓", "…›▾"};
    for (const auto &t : texts) EXPECT_EQ(plat_utf16_to_utf8(plat_utf8_to_utf16(t)), t) << t;
    EXPECT_EQ(plat_utf8_to_utf16("𝄞"), (std::u16string{0xD834, 0xDD1E}));
    EXPECT_EQ(plat_utf8_to_utf16("é"), (std::u16string{0xE9}));
}

TEST(PlatformText, BadInputBecomesReplacement) {
    struct {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"\x80", {0xFFFD}},
        {"a\xC3", {'a', 0xFFFD}},
        {"\xE2\x82"
         "A",
         {0xFFFD, 0xFFFD, 'A'}},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},                         // overlong "/"
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},             // a surrogate in UTF-8
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}}, // above U+10FFFF
        {"\xFF"
         "b",
         {0xFFFD, 'b'}},
    };
    for (const auto &c : cases) EXPECT_EQ(plat_utf8_to_utf16(c.in), c.out);
    EXPECT_EQ(plat_utf16_to_utf8(std::u16string{0xD800, 'x'}), "\xEF\xBF\xBDx");
    EXPECT_EQ(plat_utf16_to_utf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
}

TEST(PlatformFiles, Basics) {
    TempDir dir;
    std::string a = dir.file("a.txt"), b = dir.file("b.txt"), sub = dir.file("sub");
    EXPECT_EQ(plat_exists(a.c_str()), 0);
    int64_t size = -1, t1 = 0;
    EXPECT_EQ(plat_file_size(a.c_str(), &size), 0);
    write_file(a, "hello");
    EXPECT_EQ(plat_exists(a.c_str()), 1);
    EXPECT_EQ(plat_is_dir(a.c_str()), 0);
    EXPECT_EQ(plat_file_size(a.c_str(), &size), 1);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(plat_file_time(a.c_str(), &t1), 1);
    EXPECT_GT(t1, 0);

    write_file(b, "old");
    EXPECT_EQ(plat_rename(a.c_str(), b.c_str()), 1);
    EXPECT_EQ(read_file(b), "hello");
    EXPECT_EQ(plat_exists(a.c_str()), 0);

    EXPECT_EQ(plat_make_dir(sub.c_str()), 1);
    EXPECT_EQ(plat_make_dir(sub.c_str()), 1) << "an existing folder is fine";
    EXPECT_EQ(plat_make_dir(b.c_str()), 0) << "a file is in the way";
    EXPECT_EQ(plat_is_dir(sub.c_str()), 1);

    std::vector<std::string> names;
    EXPECT_EQ(plat_list_dir(dir.utf8().c_str(), &names), 1);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b.txt", "sub"}));
    EXPECT_EQ(plat_list_dir(a.c_str(), &names), 0);
    EXPECT_NE(plat_last_error(), 0u);

    EXPECT_EQ(plat_delete(b.c_str()), 1);
    EXPECT_EQ(plat_delete(b.c_str()), 0);
    EXPECT_EQ(plat_delete_dir(sub.c_str()), 1);
    EXPECT_EQ(plat_exists(sub.c_str()), 0);
}

TEST(PlatformFiles, OpenIsBinary) {
    TempDir dir;
    std::string p = dir.file("crlf.txt");
    FILE *f = plat_fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("a\r\nb\n", f);
    std::fclose(f);
    EXPECT_EQ(read_file(p), "a\r\nb\n");
    EXPECT_EQ(plat_fopen(dir.file("none/x").c_str(), "rb"), nullptr);
}

TEST(PlatformFiles, CopyAppendsTheWholeFileAfterWhatWasWritten) {
    TempDir dir;
    std::string src = dir.file("rom.nds"), dest = dir.file("copy.part");
    std::string bytes;
    for (int i = 0; bytes.size() < (3u << 20) + 17; ++i) bytes += static_cast<char>(i * 31 % 251);
    write_file(src, bytes);
    FILE *in = plat_fopen(src.c_str(), "rb");
    FILE *out = plat_fopen(dest.c_str(), "wb");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    std::fputs("held in the stream's buffer", out);
    EXPECT_EQ(plat_file_copy(in, out), 1);
    std::fclose(in);
    EXPECT_EQ(std::fclose(out), 0);
    EXPECT_EQ(read_file(dest), "held in the stream's buffer" + bytes);
}

TEST(PlatformFiles, SyncWritesWhatTheStreamHolds) {
    TempDir dir;
    std::string p = dir.file("synced.txt");
    FILE *f = plat_fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("held in the stream's buffer", f);
    EXPECT_EQ(plat_file_sync(f), 1);
    EXPECT_EQ(read_file(p), "held in the stream's buffer") << "written before the file is closed";
    std::fclose(f);
}

TEST(PlatformProcess, FoldersAndEnvironment) {
    std::string cwd, self, value;
    ASSERT_EQ(plat_get_cwd(&cwd), 1);
    EXPECT_FALSE(cwd.empty());
    ASSERT_EQ(plat_self_path(&self), 1);
    EXPECT_NE(self.find("vlmr-tests"), std::string::npos) << self;

    TempDir dir;
    ASSERT_EQ(plat_set_cwd(dir.utf8().c_str()), 1);
    std::string now;
    EXPECT_EQ(plat_get_cwd(&now), 1);
    EXPECT_EQ(std::filesystem::equivalent(now, dir.path()), true);
    EXPECT_EQ(plat_set_cwd(cwd.c_str()), 1);
    EXPECT_EQ(plat_set_cwd(dir.file("missing").c_str()), 0);

    EXPECT_EQ(plat_get_env("VLMR_TEST_SURELY_UNSET", &value), 0);
    EXPECT_EQ(plat_set_env("VLMR_TEST_VAR", ""), 1);
    EXPECT_EQ(plat_get_env("VLMR_TEST_VAR", &value), 1);
    EXPECT_EQ(value, "");
    EXPECT_EQ(plat_set_env("VLMR_TEST_VAR", "x y"), 1);
    EXPECT_EQ(plat_get_env("VLMR_TEST_VAR", &value), 1);
    EXPECT_EQ(value, "x y");
}
