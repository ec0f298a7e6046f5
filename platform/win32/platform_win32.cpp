// The platform contract on Windows: files, folders and the process, in UTF-16 at every call.
#include "platform.h"
#include "win32_text.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

// GetLastError already holds the cause; plat_last_error reads it back.
static int fail() {
    return 0;
}

// A stream over the file handle `h`, reading or writing, in the text or binary `mode`; the
// handle is closed when no stream can be made of it.
static FILE *stream_of(HANDLE h, const char *mode, bool write) {
    bool binary = std::strchr(mode, 'b') != nullptr;
    int flags = (write ? _O_WRONLY : _O_RDONLY) | (binary ? _O_BINARY : _O_TEXT);
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    FILE *f = _fdopen(fd, write ? (binary ? "wb" : "w") : (binary ? "rb" : "r"));
    if (!f) _close(fd);
    return f;
}

// A file only read lets others write it, and replace or delete it by name: a reader
// (a scan, a poll of a status file) must never make a writer's rename fail.
static FILE *open_shared_read(const char *path, const char *mode) {
    HANDLE h = CreateFileW(win_wide(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : stream_of(h, mode, false);
}

FILE *plat_fopen(const char *path, const char *mode) {
    std::string_view m = mode;
    if (m.starts_with('r') && m.find('+') == std::string_view::npos)
        return open_shared_read(path, mode);
    return _wfopen(win_wide(path).c_str(), win_wide(mode).c_str());
}

// Virus scanners, the search indexer and sync clients hold files for moments: a rename or a
// delete that meets one is tried again for about a second before it counts as failed.
template <class Attempt> static int with_retries(Attempt attempt) {
    for (int tries = 0;; ++tries) {
        if (attempt()) return 1;
        DWORD e = GetLastError();
        bool brief =
            e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED || e == ERROR_LOCK_VIOLATION;
        if (!brief || tries >= 20) return fail();
        Sleep(50);
        SetLastError(e);
    }
}

// A stale file at a writer's temporary name goes, even a read-only one (a copy from a
// read-only medium keeps that attribute); a folder stays, and the writer fails as it did
// when it opened the folder itself.
static int remove_stale(const std::wstring &path) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? 1 : fail();
    }
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
        SetLastError(ERROR_ACCESS_DENIED);
        return fail();
    }
    if (attrs & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attrs & ~DWORD{FILE_ATTRIBUTE_READONLY});
    return with_retries([&] { return DeleteFileW(path.c_str()) != 0; });
}

FILE *plat_fopen_fresh(const char *path, const char *mode) {
    std::wstring wpath = win_wide(path);
    if (!remove_stale(wpath)) return nullptr;
    // A scanner that held the old file can keep its name pending deletion for a moment.
    HANDLE h = INVALID_HANDLE_VALUE;
    with_retries([&] {
        h = CreateFileW(wpath.c_str(), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        return h != INVALID_HANDLE_VALUE;
    });
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    FILE *f = stream_of(h, mode, true);
    if (!f) DeleteFileW(wpath.c_str());
    return f;
}

FILE *plat_fopen_new(const char *path, const char *mode) {
    std::wstring wpath = win_wide(path);
    // CREATE_NEW fails on whatever is at the name, a link included.
    HANDLE h = CreateFileW(wpath.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(), nullptr;
    FILE *f = stream_of(h, mode, true);
    if (!f) DeleteFileW(wpath.c_str());
    return f;
}

int plat_path_kind(const char *path) {
    DWORD attrs = GetFileAttributesW(win_wide(path).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? 0 : -1;
    }
    constexpr DWORD NOT_A_FILE =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    return (attrs & NOT_A_FILE) ? 2 : 1;
}

int plat_file_opens(const char *path) {
    FILE *f = plat_fopen(path, "rb");
    if (!f) return 0;
    std::fclose(f);
    return 1;
}

static int attributes(const char *path, WIN32_FILE_ATTRIBUTE_DATA *data) {
    return GetFileAttributesExW(win_wide(path).c_str(), GetFileExInfoStandard, data) ? 1 : fail();
}

int plat_exists(const char *path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return attributes(path, &data);
}

int plat_is_dir(const char *path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!attributes(path, &data)) return 0;
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int plat_file_size(const char *path, int64_t *size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!attributes(path, &data)) return 0;
    *size =
        static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    return 1;
}

int plat_file_time(const char *path, int64_t *time_ns) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!attributes(path, &data)) return 0;
    // FILETIME counts 100 ns steps since 1601.
    constexpr int64_t FROM_1601_TO_1970 = 116444736000000000LL;
    uint64_t ticks = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                     data.ftLastWriteTime.dwLowDateTime;
    *time_ns = (static_cast<int64_t>(ticks) - FROM_1601_TO_1970) * 100;
    return 1;
}

int plat_rename(const char *from, const char *to) {
    std::wstring wfrom = win_wide(from), wto = win_wide(to);
    return with_retries([&] {
        return MoveFileExW(wfrom.c_str(), wto.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
}

int plat_file_copy(FILE *in, FILE *out) {
    std::unique_ptr<char[]> buf(new (std::nothrow) char[1 << 20]);
    if (!buf) return 0;
    size_t n;
    while ((n = std::fread(buf.get(), 1, 1 << 20, in)) > 0)
        if (std::fwrite(buf.get(), 1, n, out) != n) return fail();
    return std::ferror(in) ? fail() : 1;
}

int plat_file_sync(FILE *f) {
    if (std::fflush(f) != 0) return fail();
    auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) ? 1 : fail();
}

int plat_make_dir(const char *path) {
    if (CreateDirectoryW(win_wide(path).c_str(), nullptr)) return 1;
    DWORD e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS && plat_is_dir(path)) return 1;
    SetLastError(e);
    return fail();
}

int plat_make_runnable(const char *) {
    return 1;
}

int plat_delete(const char *path) {
    std::wstring wpath = win_wide(path);
    return with_retries([&] { return DeleteFileW(wpath.c_str()) != 0; });
}

int plat_delete_dir(const char *path) {
    return RemoveDirectoryW(win_wide(path).c_str()) ? 1 : fail();
}

int plat_list_dir(const char *path, std::vector<std::string> *names) {
    std::wstring pattern = win_wide(path);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return fail();
    names->clear();
    do {
        std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names->push_back(win_utf8(name));
    } while (FindNextFileW(h, &found));
    DWORD e = GetLastError();
    FindClose(h);
    SetLastError(e);
    return e == ERROR_NO_MORE_FILES ? 1 : fail();
}

int plat_kind(const char *path) {
    DWORD attrs = GetFileAttributesW(win_wide(path).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return 0;
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return 'l';
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return 'd';
    return (attrs & FILE_ATTRIBUTE_DEVICE) ? 'o' : 'f';
}

// A read-only file in the way (a copy from a read-only medium keeps the attribute) is
// replaced all the same: the new version's file takes its place.
int plat_move(const char *from, const char *to) {
    std::wstring wfrom = win_wide(from), wto = win_wide(to);
    auto move = [&] { return MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_REPLACE_EXISTING); };
    if (with_retries([&] { return move() != 0; })) return 1;
    DWORD attrs = GetFileAttributesW(wto.c_str());
    if (GetLastError() != ERROR_ACCESS_DENIED || attrs == INVALID_FILE_ATTRIBUTES ||
        !(attrs & FILE_ATTRIBUTE_READONLY) || (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return fail();
    }
    SetFileAttributesW(wto.c_str(), attrs & ~DWORD{FILE_ATTRIBUTE_READONLY});
    return with_retries([&] { return move() != 0; });
}

// Links from an update are files holding their target here: there is nothing to read.
int plat_read_link(const char *, std::string *) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return fail();
}

static int flush_file(const std::wstring &path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // a read-only file was written before it was made so, by a writer that closed it
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? 1 : fail();
    BOOL ok = FlushFileBuffers(h);
    DWORD e = GetLastError();
    CloseHandle(h);
    SetLastError(e);
    return ok ? 1 : fail();
}

// Windows flushes one file at a time: each file below the folder, never through a junction.
int plat_sync_tree(const char *path) {
    std::vector<std::string> names;
    if (!plat_list_dir(path, &names)) return fail();
    int ok = 1;
    for (const std::string &name : names) {
        std::string inner = std::string(path) + "\\" + name;
        int kind = plat_kind(inner.c_str());
        if (kind == 'd' && !plat_sync_tree(inner.c_str())) ok = 0;
        if (kind == 'f' && !flush_file(win_wide(inner))) ok = 0;
    }
    return ok;
}

int plat_unhide(const char *path) {
    std::wstring wpath = win_wide(path);
    DWORD attrs = GetFileAttributesW(wpath.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return fail();
    const DWORD hiding = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (!(attrs & hiding)) return 1;
    return SetFileAttributesW(wpath.c_str(), attrs & ~hiding) ? 1 : fail();
}

int plat_sync_files(const char *root, const std::vector<std::string> &paths) {
    int ok = 1;
    for (const std::string &path : paths) {
        std::string file = std::string(root) + "\\" + path;
        if (plat_kind(file.c_str()) == 'f' && !flush_file(win_wide(file))) ok = 0;
    }
    return ok;
}

std::string plat_error_words(unsigned long code) {
    switch (code) {
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            return "name too long";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "no space left on the disk";
        case ERROR_ACCESS_DENIED:
            return "access denied";
        case ERROR_WRITE_PROTECT:
            return "the disk is read-only";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "held by another program";
        case ERROR_NOT_SAME_DEVICE:
            return "on another disk";
        case ERROR_INVALID_NAME:
            return "a name Windows can't hold";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "error %lu", code);
            return text;
        }
    }
}

// Windows hands a child its standard handles one by one (plat_proc_start), never by number,
// so a missing standard stream is never mistaken for a file opened later.
void plat_std_streams_ready() {}

int plat_get_cwd(std::string *path) {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
        if (n == 0) return fail();
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(n); // n counts the terminator when the buffer was too small
    }
    *path = win_utf8(buf);
    return 1;
}

int plat_final_path(const char *path, std::string *out) {
    // Opened for nothing but its name: no right to read, and anyone may go on using it.
    HANDLE h = CreateFileW(win_wide(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail();
    std::wstring buf(MAX_PATH, L'\0');
    DWORD n = 0;
    for (;;) {
        n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0 || n < buf.size()) break;
        buf.resize(n); // n counts the terminator when the buffer was too small
    }
    DWORD e = GetLastError();
    CloseHandle(h);
    if (n == 0) {
        SetLastError(e);
        return fail();
    }
    buf.resize(n);
    // The long-path forms the system answers with name what the short ones do.
    std::wstring_view name = buf;
    if (name.starts_with(L"\\\\?\\UNC\\")) {
        *out = "\\\\" + win_utf8(name.substr(8));
    } else {
        if (name.starts_with(L"\\\\?\\")) name.remove_prefix(4);
        *out = win_utf8(name);
    }
    return 1;
}

int plat_set_cwd(const char *path) {
    return SetCurrentDirectoryW(win_wide(path).c_str()) ? 1 : fail();
}

std::wstring win_module_path() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        // A full buffer means the path was cut: try again with more room.
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        if (buf.size() >= 32768) return {};
        buf.resize(buf.size() * 2);
    }
}

int plat_self_path(std::string *path) {
    std::wstring self = win_module_path();
    if (self.empty()) return fail();
    *path = win_utf8(self);
    return 1;
}

int plat_get_env(const char *name, std::string *value) {
    std::wstring wname = win_wide(name);
    std::wstring buf(256, L'\0');
    for (;;) {
        SetLastError(0);
        DWORD n =
            GetEnvironmentVariableW(wname.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
        // 0 with no error: the variable is set and empty.
        if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return 0;
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(n);
    }
    *value = win_utf8(buf);
    return 1;
}

int plat_set_env(const char *name, const char *value) {
    return SetEnvironmentVariableW(win_wide(name).c_str(), win_wide(value).c_str()) ? 1 : fail();
}

int plat_unset_env(const char *name) {
    if (SetEnvironmentVariableW(win_wide(name).c_str(), nullptr)) return 1;
    return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? 1 : fail();
}

unsigned long plat_last_error() {
    return GetLastError();
}

unsigned long plat_self_pid() {
    return GetCurrentProcessId();
}

// Windows has no signals to end the launcher by, only its exit; a file still open there
// can't be deleted and stays (the next download writes over it).
static std::mutex g_leftover_lock;
static std::wstring g_leftover;

static void remove_leftover() {
    std::lock_guard<std::mutex> hold(g_leftover_lock);
    if (!g_leftover.empty()) DeleteFileW(g_leftover.c_str());
}

void plat_remove_on_exit(const char *path) {
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(remove_leftover); });
    std::lock_guard<std::mutex> hold(g_leftover_lock);
    g_leftover = path ? win_wide(path) : std::wstring();
}

// The system folder's cmd.exe; the usual place when the system can't say. The folder is
// asked for in UTF-16 like every other path, so an unusual system folder name survives.
static const char *cmd_exe() {
    static char path[276];
    if (path[0]) return path;
    wchar_t folder[MAX_PATH];
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    std::string utf8 = n > 0 && n < MAX_PATH ? win_utf8({folder, n}) : "C:\\Windows\\System32";
    if (utf8.size() + 9 >= sizeof path) utf8 = "C:\\Windows\\System32";
    std::snprintf(path, sizeof path, "%s\\cmd.exe", utf8.c_str());
    return path;
}

std::string plat_error_text(unsigned long code) {
    wchar_t *words = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t *>(&words), 0, nullptr);
    std::u16string text;
    if (n && words) text.assign(reinterpret_cast<const char16_t *>(words), n);
    if (words) LocalFree(words);
    // the system's sentence ends in a full stop and a line break
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u'.' ||
                             text.back() == u' '))
        text.pop_back();
    std::string out = text.empty() ? "" : plat_utf16_to_utf8(text) + ", ";
    return out + "error " + std::to_string(code);
}

std::string plat_ui_language() {
    switch (PRIMARYLANGID(GetUserDefaultUILanguage())) {
        case LANG_ENGLISH:
            return "en";
        case LANG_FRENCH:
            return "fr";
        case LANG_GERMAN:
            return "de";
        case LANG_ITALIAN:
            return "it";
        case LANG_SPANISH:
            return "es";
        default:
            return "";
    }
}

int plat_local_clock(int64_t unix_seconds, int *hour, int *minute) {
    time_t t = static_cast<time_t>(unix_seconds);
    struct tm local;
    if (localtime_s(&local, &t) != 0) return 0;
    *hour = local.tm_hour, *minute = local.tm_min;
    return 1;
}

const plat_conventions &plat_conv() {
    static const plat_conventions CONV = {"vlmr.exe",
                                          "vlmr-launcher.exe",
                                          "hd-pack.exe",
                                          "BUILD.bat",
                                          ".bat",
                                          1,
                                          cmd_exe(),
                                          "/c",
                                          ".\\",
                                          '\\',
                                          1,
                                          1};
    return CONV;
}

void plat_child_line(char *line, size_t size) {
    int len = static_cast<int>(std::strlen(line));
    if (size == 0 || plat_utf8_valid(std::string_view(line, static_cast<size_t>(len)))) return;
    int wide = MultiByteToWideChar(GetOEMCP(), 0, line, len, nullptr, 0);
    if (wide <= 0) return;
    std::wstring w(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(GetOEMCP(), 0, line, len, w.data(), wide);
    std::string utf8 = win_utf8(w);
    // Cut at a character that fits, never inside one.
    size_t n = utf8.size() < size - 1 ? utf8.size() : size - 1;
    while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
    std::memcpy(line, utf8.data(), n);
    line[n] = 0;
}
