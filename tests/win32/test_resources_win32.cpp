// What Windows reads from vlmr-launcher.exe, read back from the file beside the tests as
// Windows reads it: the manifest's entries, the first icon group with each of its pictures,
// and the version resource.
#include "platform.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

std::wstring launcher_path() {
    std::string self;
    plat_self_path(&self);
    std::u16string dir = plat_utf8_to_utf16(self.substr(0, self.find_last_of('\\') + 1));
    return std::wstring(dir.begin(), dir.end()) + L"vlmr-launcher.exe";
}

// The launcher's file loaded for its resources only (nothing of it runs).
class LauncherResources : public ::testing::Test {
  protected:
    HMODULE exe = nullptr;
    void SetUp() override {
        exe = LoadLibraryExW(launcher_path().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(exe, nullptr) << "can't load vlmr-launcher.exe: " << GetLastError();
    }
    void TearDown() override {
        if (exe) FreeLibrary(exe);
    }
    // The bytes of one resource; empty when there is none.
    std::string bytes(LPCWSTR type, LPCWSTR name) {
        HRSRC found = FindResourceW(exe, name, type);
        if (!found) return {};
        HGLOBAL loaded = LoadResource(exe, found);
        const void *data = loaded ? LockResource(loaded) : nullptr;
        return data ? std::string(static_cast<const char *>(data), SizeofResource(exe, found))
                    : std::string();
    }
};

BOOL CALLBACK first_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
    *reinterpret_cast<LPCWSTR *>(out) = name;
    return FALSE; // the first one is the one Explorer shows
}

#pragma pack(push, 2)
struct group_header {
    WORD reserved, type, count;
};
struct group_entry {
    BYTE width, height, colours, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

} // namespace

TEST_F(LauncherResources, ManifestAsksForWhatTheLauncherNeeds) {
    std::string manifest = bytes(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty()) << "no manifest as resource 1, the one a process reads";
    // Each entry, as its element with its value.
    struct {
        const char *what, *text;
    } entries[] = {
        {"PerMonitorV2 first, PerMonitor where V2 is unknown",
         ">PerMonitorV2, PerMonitor</dpiAwareness>"},
        {"dpiAware for systems before dpiAwareness", ">true/pm</dpiAware>"},
        {"long paths", ">true</longPathAware>"},
        {"Windows 10 and 11", "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"},
        {"as invoker", "<requestedExecutionLevel level=\"asInvoker\""},
        {"common controls 6", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""},
        {"the 2016 settings' namespace",
         "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"},
        {"the 2005 settings' namespace",
         "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">"},
    };
    for (const auto &e : entries)
        EXPECT_NE(manifest.find(e.text), std::string::npos) << e.what << ": " << e.text;
    EXPECT_EQ(manifest.find("requireAdministrator"), std::string::npos);
}

TEST_F(LauncherResources, FirstIconGroupHoldsEverySizeAsAPicture) {
    LPCWSTR first = nullptr;
    EnumResourceNamesW(exe, RT_GROUP_ICON, first_name, reinterpret_cast<LONG_PTR>(&first));
    ASSERT_NE(first, nullptr) << "no icon group";
    EXPECT_TRUE(IS_INTRESOURCE(first) && LOWORD(first) == 1) << "the first group is number 1";
    std::string group = bytes(RT_GROUP_ICON, first);
    ASSERT_GE(group.size(), sizeof(group_header));
    group_header head;
    std::memcpy(&head, group.data(), sizeof head);
    EXPECT_EQ(head.type, 1) << "an icon, not a cursor";
    ASSERT_EQ(group.size(), sizeof head + head.count * sizeof(group_entry));
    std::set<int> sizes;
    for (int i = 0; i < head.count; ++i) {
        group_entry e;
        std::memcpy(&e, group.data() + sizeof head + i * sizeof e, sizeof e);
        int size = e.width ? e.width : 256;
        sizes.insert(size);
        EXPECT_EQ(e.bit_count, 32) << size << " px: colours with alpha";
        std::string image = bytes(RT_ICON, MAKEINTRESOURCEW(e.id));
        ASSERT_EQ(image.size(), e.bytes) << size << " px";
        // Windows makes an icon of the picture at its own size: it reads it whole.
        HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE *>(image.data()),
                                              static_cast<DWORD>(image.size()), TRUE, 0x00030000,
                                              size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << size << " px: not a picture Windows reads";
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info)) << size << " px";
        BITMAP colour{};
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, size);
        EXPECT_EQ(colour.bmHeight, size);
        // A rounded tile (its corner pixel mostly clear) painted in many colours: a drawing.
        std::vector<uint32_t> pixels(size_t(size) * size);
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        HDC dc = GetDC(nullptr);
        EXPECT_EQ(GetDIBits(dc, info.hbmColor, 0, size, pixels.data(), &bi, DIB_RGB_COLORS), size);
        ReleaseDC(nullptr, dc);
        EXPECT_LT(pixels[0] >> 24, 128u) << size << " px: the corner is left clear";
        EXPECT_EQ(pixels[size_t(size / 2) * size + size / 2] >> 24, 255u) << size << " px";
        std::set<uint32_t> colours(pixels.begin(), pixels.end());
        EXPECT_GT(colours.size(), 8u) << size << " px: a picture, not one colour";
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    std::set<int> wanted = {16, 20, 24, 32, 40, 48, 64, 256};
    EXPECT_EQ(sizes, wanted);
}

TEST_F(LauncherResources, VersionIsTheProjectsVersion) {
    std::wstring path = launcher_path();
    DWORD ignored = 0, size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    int major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(VLMR_LAUNCHER_VERSION, "%d.%d.%d", &major, &minor, &patch), 3);
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD(major << 16 | minor));
    EXPECT_EQ(fixed->dwFileVersionLS >> 16, DWORD(patch));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    struct {
        const wchar_t *name;
        std::string value;
    } strings[] = {
        {L"CompanyName", "Velmora Ravere"},
        {L"ProductName", "Velmora Ravere"},
        {L"FileDescription", "Velmora Ravere launcher"},
        {L"OriginalFilename", "vlmr-launcher.exe"},
        {L"FileVersion", VLMR_LAUNCHER_VERSION},
        {L"ProductVersion", VLMR_LAUNCHER_VERSION},
    };
    for (const auto &s : strings) {
        std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + s.name;
        wchar_t *value = nullptr;
        ASSERT_TRUE(
            VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void **>(&value), &length))
            << "no " << plat_utf16_to_utf8(std::u16string(s.name, s.name + wcslen(s.name)));
        std::wstring text(value, wcsnlen(value, length));
        EXPECT_EQ(plat_utf16_to_utf8(std::u16string(text.begin(), text.end())), s.value);
    }
}

namespace {

// Every "dll!name" the file imports by name (dll in lower case), read from the file as the
// loader reads it: the import directory's descriptors and their name tables.
std::set<std::string> imports_of(const std::wstring &path) {
    std::set<std::string> names;
    FILE *f = _wfopen(path.c_str(), L"rb");
    if (!f) return names;
    std::string file;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) file.append(buf, n);
    std::fclose(f);
    auto at = [&](size_t offset, size_t size) -> const char * {
        return offset + size <= file.size() ? file.data() + offset : nullptr;
    };
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(at(0, sizeof(IMAGE_DOS_HEADER)));
    if (!dos) return names;
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(
        at(static_cast<size_t>(dos->e_lfanew), sizeof(IMAGE_NT_HEADERS64)));
    if (!nt) return names;
    const IMAGE_SECTION_HEADER *sections = IMAGE_FIRST_SECTION(nt);
    // A relative virtual address as an offset in the file.
    auto offset_of = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER &s = sections[i];
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData)
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return file.size();
    };
    DWORD dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (size_t d = offset_of(dir);; d += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        auto desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(
            at(d, sizeof(IMAGE_IMPORT_DESCRIPTOR)));
        if (!desc || !desc->Name) break;
        const char *dll_name = at(offset_of(desc->Name), 1);
        if (!dll_name) break;
        std::string dll = dll_name;
        for (char &c : dll) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        DWORD table = desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk;
        for (size_t t = offset_of(table);; t += sizeof(IMAGE_THUNK_DATA64)) {
            auto thunk =
                reinterpret_cast<const IMAGE_THUNK_DATA64 *>(at(t, sizeof(IMAGE_THUNK_DATA64)));
            if (!thunk || !thunk->u1.AddressOfData) break;
            if (IMAGE_SNAP_BY_ORDINAL64(thunk->u1.Ordinal)) continue;
            const char *name = at(offset_of(static_cast<DWORD>(thunk->u1.AddressOfData)) + 2, 1);
            if (name) names.insert(dll + "!" + name);
        }
    }
    return names;
}

} // namespace

// The loader refuses a program one of whose imports the system lacks, before the program can
// say anything: the calls Windows 7 and 8.1 don't have are looked up when needed instead.
TEST(LauncherImports, OnlyCallsOlderWindowsHaveAreImported) {
    std::set<std::string> imports = imports_of(launcher_path());
    ASSERT_TRUE(imports.count("user32.dll!CreateWindowExW")) << "the import table wasn't read";
    const char *late[] = {
        "user32.dll!GetDpiForWindow",
        "user32.dll!GetDpiForSystem",
        "user32.dll!GetSystemMetricsForDpi",
        "user32.dll!AdjustWindowRectExForDpi",
        "user32.dll!SystemParametersInfoForDpi",
        "user32.dll!SetProcessDpiAwarenessContext",
        "user32.dll!SetThreadDpiAwarenessContext",
        "user32.dll!GetThreadDpiAwarenessContext",
        "user32.dll!GetWindowDpiAwarenessContext",
        "user32.dll!GetAwarenessFromDpiAwarenessContext",
        "user32.dll!AreDpiAwarenessContextsEqual",
        "user32.dll!EnableNonClientDpiScaling",
    };
    for (const char *call : late) EXPECT_FALSE(imports.count(call)) << call;
    for (const std::string &call : imports) {
        EXPECT_FALSE(call.starts_with("shcore.dll!")) << call << ": Windows 8.1 and later";
        EXPECT_FALSE(call.starts_with("api-ms-win-")) << call << ": an API set of later Windows";
    }
}
