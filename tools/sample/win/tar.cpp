// Stand-in for Windows' own tar.exe, which Wine lacks, in the one use the project's scripts
// make of it: unpacking a zip archive.
//
//   tar -xf ARCHIVE [-C FOLDER]      (FOLDER: where the entries go, the current folder if none)
//
// Exit code 0 when every entry is out, 1 when the archive is damaged or something can't be
// written, 2 for any other use. An entry that would land outside FOLDER stops it before
// anything is written.
#include "stand_in.h"
#include "zip_read.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

static int usage() {
    std::fputs("usage: tar -xf ARCHIVE [-C FOLDER]   (this stand-in only unpacks zip archives)\n",
               stderr);
    return 2;
}

static int stop(const std::string &what) {
    std::fprintf(stderr, "tar: %s\n", what.c_str());
    return 1;
}

// The parts of an entry's name, either slash taken as a separator; "." parts say nothing.
static std::vector<std::string> name_parts(const std::string &name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

static bool lands_outside(const std::string &name) {
    if (name[0] == '/' || name[0] == '\\') return true;
    bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
    if (name.size() >= 2 && letter && name[1] == ':') return true;
    for (const std::string &part : name_parts(name))
        if (part == "..") return true;
    return false;
}

static int check_names(const zip_archive &zip) {
    for (const zip_entry &e : zip.entries) {
        if (e.name.empty()) return stop("damaged zip archive (an entry has no name)");
        if (lands_outside(e.name))
            return stop(e.name + ": refused, it would land outside the folder "
                                 "(an absolute path, a drive or \"..\")");
    }
    return 0;
}

static std::string joined(const std::string &folder, const std::string &name) {
    if (folder.back() == '\\' || folder.back() == '/') return folder + name;
    return folder + '\\' + name;
}

// Creates the first `count` of `parts` as folders, one inside the other, under `path`.
static bool make_dirs(std::string *path, const std::vector<std::string> &parts, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        *path = joined(*path, parts[i]);
        if (!plat_make_dir(path->c_str())) return false;
    }
    return true;
}

// The entry's time, which zip keeps as local time in the DOS way (two-second steps).
static bool entry_time(const zip_entry &e, FILETIME *when) {
    SYSTEMTIME t = {};
    t.wYear = static_cast<WORD>(1980 + (e.dos_date >> 9));
    t.wMonth = static_cast<WORD>((e.dos_date >> 5) & 0x0F);
    t.wDay = static_cast<WORD>(e.dos_date & 0x1F);
    t.wHour = static_cast<WORD>(e.dos_time >> 11);
    t.wMinute = static_cast<WORD>((e.dos_time >> 5) & 0x3F);
    t.wSecond = static_cast<WORD>((e.dos_time & 0x1F) * 2);
    FILETIME local;
    return SystemTimeToFileTime(&t, &local) && LocalFileTimeToFileTime(&local, when);
}

static bool write_file(const std::string &path, const std::vector<unsigned char> &data,
                       const zip_entry &e) {
    HANDLE h = CreateFileW(win_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (size_t at = 0; ok && at < data.size();) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - at, 1u << 24));
        DWORD wrote = 0;
        ok = WriteFile(h, data.data() + at, chunk, &wrote, nullptr) && wrote == chunk;
        at += chunk;
    }
    FILETIME when;
    if (ok && entry_time(e, &when)) SetFileTime(h, nullptr, nullptr, &when);
    DWORD error = GetLastError();
    if (!CloseHandle(h)) ok = false;
    SetLastError(error);
    return ok;
}

static int extract(zip_archive *zip, const std::string &folder) {
    for (const zip_entry &e : zip->entries) {
        std::vector<std::string> parts = name_parts(e.name);
        if (parts.empty()) continue;
        bool is_dir = zip_is_dir(e);
        std::string path = folder;
        if (!make_dirs(&path, parts, is_dir ? parts.size() : parts.size() - 1))
            return stop(path + ": " + system_message(plat_last_error()));
        if (is_dir) continue;
        std::vector<unsigned char> data;
        std::string error;
        if (!zip_read_entry(zip, e, &data, &error)) return stop(error);
        path = joined(path, parts.back());
        if (!write_file(path, data, e)) return stop(path + ": " + system_message(GetLastError()));
    }
    return 0;
}

static int run(const std::vector<std::string> &args) {
    bool with_folder = args.size() == 5 && args[3] == "-C";
    if (!(args.size() == 3 || with_folder) || args[1] != "-xf") return usage();
    const std::string &archive = args[2];
    std::string folder = with_folder ? args[4] : ".";
    if (archive.empty() || folder.empty()) return usage();
    if (!plat_is_dir(folder.c_str())) return stop(folder + ": no such folder");
    zip_archive zip;
    std::string error;
    int opened = zip_open(archive.c_str(), &zip, &error);
    if (opened == 0)
        return stop(archive +
                    ": not a zip archive, or one cut short (this stand-in reads only zip)");
    if (opened < 0) return stop(archive + ": " + error);
    int code = check_names(zip);
    if (code == 0) code = extract(&zip, folder);
    zip_close(&zip);
    return code;
}

int main() {
    try {
        return run(utf8_args());
    } catch (const std::bad_alloc &) {
        return stop("out of memory");
    }
}
