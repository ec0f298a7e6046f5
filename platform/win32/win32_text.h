// UTF-8 to the UTF-16 that every Windows call takes, and back; private to platform/win32.
#pragma once

#include "platform.h"

#include <windows.h>

#include <string>
#include <string_view>

// Windows' wchar_t is the same 16-bit unit as char16_t.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring win_wide(std::string_view utf8) {
    std::u16string w = plat_utf8_to_utf16(utf8);
    return std::wstring(w.begin(), w.end());
}

inline std::string win_utf8(std::wstring_view wide) {
    return plat_utf16_to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t *>(wide.data()), wide.size()));
}

// The program's own file, as the system names it (paths longer than MAX_PATH included).
std::wstring win_module_path();

// A call of a system DLL that older Windows lack, looked up when first needed (a static import
// would keep the loader from starting the program there); null where the system has none.
// The DLL must be loaded already (user32, kernel32).
FARPROC win_late_call(const wchar_t *dll, const char *name);
// Tests: every such call is missing, as on an old system.
void win_hide_late_calls(bool hidden);
