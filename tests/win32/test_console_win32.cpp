// What console programs write reaches the screen as text: lines in the console's OEM code page
// and lines in UTF-8 (a script that switched with chcp 65001) both come out as UTF-8.
#include "platform.h"
#include "test_util.h"
#include "win32/win32_text.h"
#include "work/proc.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ConsoleWin32, OemAndUtf8LinesBothComeOutAsUtf8) {
    TempDir dir;
    // "é" is 0x82 in the OEM code pages of Western Europe and the US (437, 850).
    std::wstring e_acute(1, L'\u00e9');
    int oem = static_cast<int>(GetOEMCP());
    char oem_e[4] = {};
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(static_cast<UINT>(oem), 0, e_acute.c_str(), 1, oem_e,
                                sizeof oem_e - 1, nullptr, oem == CP_UTF8 ? nullptr : &lossy);
    if (n != 1 || lossy)
        GTEST_SKIP() << "the OEM code page " << oem << " has no single-byte e-acute";
    std::string script = dir.file("lines.bat");
    write_file(script, std::string("@echo off\r\necho BUILD FAILED: C:\\Jos") + oem_e +
                           "\\rom\r\necho BUILD FAILED: C:\\Jos\xc3\xa9\\rom\r\n");
    const char *argv[] = {plat_conv().shell, "/c", script.c_str(), nullptr};
    proc *p = proc_start(argv, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    std::vector<std::string> lines;
    char line[512];
    for (int got; (got = proc_read_line(p, line, sizeof line)) >= 0;)
        if (got == 1)
            lines.emplace_back(line);
        else
            proc_wait(p, 100);
    proc_free(p);
    EXPECT_EQ(lines, (std::vector<std::string>{"BUILD FAILED: C:\\Jos\xc3\xa9\\rom",
                                               "BUILD FAILED: C:\\Jos\xc3\xa9\\rom"}));
}
