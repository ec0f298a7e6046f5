// What the Windows stand-ins share: their arguments, the clock of their log lines, their
// pauses and the system's words for a failure. Paths are UTF-8 until they meet a Windows call.
#pragma once

#include "platform.h"
#include "win32/win32_text.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// The C runtime's argv is in the ANSI code page and loses what it can't spell.
inline std::vector<std::string> utf8_args() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR *list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list) return args;
    for (int i = 0; i < count; ++i) args.push_back(win_utf8(list[i]));
    LocalFree(list);
    return args;
}

// "HH:MM:SS", the local time that starts each log line.
inline std::string clock_text() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
    return text;
}

// A pace switch in seconds, read as the Linux stand-ins read it: digits with at most one dot;
// anything else (or nothing) gives `fallback`.
inline double pace_from_env(const char *name, double fallback) {
    std::string value;
    if (!plat_get_env(name, &value) || value.empty() || value == ".") return fallback;
    if (value.find_first_not_of("0123456789.") != std::string::npos) return fallback;
    if (value.find('.') != value.rfind('.')) return fallback;
    return std::strtod(value.c_str(), nullptr);
}

inline void nap(double seconds) {
    if (seconds > 0) Sleep(static_cast<DWORD>(seconds * 1000 + 0.5));
}

// The system's sentence for an error code, without the period and line end it comes with.
inline std::string system_message(DWORD code) {
    wchar_t *text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring said = n && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    while (!said.empty() && (said.back() == L'\r' || said.back() == L'\n' || said.back() == L' ' ||
                             said.back() == L'.'))
        said.pop_back();
    if (said.empty()) return "error " + std::to_string(code);
    return win_utf8(said);
}
