// Stand-in for Windows' robocopy.exe, whose Wine version (8.0) copies nothing. It follows
// robocopy's documented behaviour wherever the update scripts rely on it, so that a script
// that would fail on a player's Windows fails here too:
//
//   robocopy SOURCE DEST [FILE...] [/E] [/XJ] [/R:n] [/W:n] [/NFL /NDL /NJH /NJS /NP]
//            [/XF FILE...] [/XD FOLDER...]
//
// - FILE: names or wildcards of the files to copy; all of them when none is given.
// - /E: the subfolders too, empty ones included; without it only SOURCE's own files.
// - /XD, /XF: a bare name (wildcards allowed) leaves out every folder (file) of that name, at
//   any depth; a path leaves out that one folder (file), compared with its full path. What
//   follows /XD is a folder to leave out until /XF, and the other way round: switches in
//   between don't end the list.
// - A file is copied when DEST lacks it or has it with another size or time ("same" files
//   are skipped); the copy takes the source's times and attributes. A file where DEST has a
//   folder, or a folder where DEST has a file, is a mismatch: reported, left as it is.
//   What only DEST holds stays (an "extra").
// - /R:n /W:n: whatever fails (a file another program holds without sharing, access denied)
//   is tried again n times (1,000,000 unless given), n seconds apart (30 unless given); an
//   invalid value means the default. Then it is reported and the copy goes on.
// - /XJ (/XJD, /XJF): junctions and symbolic links are left out; they are followed without it.
// - The logging switches are accepted; only errors are printed, on standard output, in
//   robocopy's words.
// - A drive's root (or the folder VLMR_TEST_DRIVE_ROOT names): "System Volume Information"
//   can't be listed (access denied, as NTFS keeps it from everyone but the system), and the
//   destination of a copy from a root takes the root's hidden and system attributes.
//
// Exit code: 1 files were copied, +2 extras, +4 mismatches, +8 something could not be
// copied; 0 nothing to do. 16: a switch this copy doesn't know, or no source folder.
#include "stand_in.h"

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace {

struct options {
    std::wstring source, dest;        // full paths
    std::vector<std::wstring> files;  // include specs
    std::vector<std::wstring> xd, xf; // names, wildcards or full paths
    bool subfolders = false;
    bool skip_links = false;
    unsigned long retries = 1000000, wait = 30;
};

struct tally {
    bool copied = false, extra = false, mismatch = false, failed = false;
    int code() const {
        return (copied ? 1 : 0) | (extra ? 2 : 0) | (mismatch ? 4 : 0) | (failed ? 8 : 0);
    }
};

class handle {
  public:
    explicit handle(HANDLE h) : h_(h) {}
    handle(const handle &) = delete;
    handle &operator=(const handle &) = delete;
    ~handle() {
        if (ok()) CloseHandle(h_);
    }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    // Closes now, for the error a close can report (a write the system delayed).
    bool close() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return CloseHandle(h) != 0;
    }

  private:
    HANDLE h_;
};

class find_handle {
  public:
    explicit find_handle(HANDLE h) : h_(h) {}
    find_handle(const find_handle &) = delete;
    find_handle &operator=(const find_handle &) = delete;
    ~find_handle() {
        if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
    }
    HANDLE get() const { return h_; }

  private:
    HANDLE h_;
};

std::wstring upper(std::wstring s) {
    for (auto &c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

// Windows' wildcards, in any letter case: * any run of characters, ? one; "*.*" is every name.
bool wild_match(const std::wstring &pattern, const std::wstring &text) {
    std::wstring p = upper(pattern), t = upper(text);
    if (p == L"*.*") return true;
    size_t pi = 0, ti = 0, star = std::wstring::npos, resume = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == L'?' || p[pi] == t[ti])) {
            ++pi, ++ti;
        } else if (pi < p.size() && p[pi] == L'*') {
            star = pi++;
            resume = ti;
        } else if (star != std::wstring::npos) {
            pi = star + 1;
            ti = ++resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == L'*') ++pi;
    return pi == p.size();
}

bool is_path(const std::wstring &spec) {
    return spec.find_first_of(L"\\/:") != std::wstring::npos;
}

// The full path `path` names, without a trailing backslash (but "X:\" stays whole).
std::wstring full_path(const std::wstring &path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring out(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
    if (n == 0 || n >= out.size()) return path;
    out.resize(n);
    while (out.size() > 3 && out.back() == L'\\') out.pop_back();
    return out;
}

std::wstring joined(const std::wstring &folder, const std::wstring &name) {
    return folder.ends_with(L'\\') ? folder + name : folder + L'\\' + name;
}

bool left_out(const std::vector<std::wstring> &specs, const std::wstring &name,
              const std::vector<std::wstring> &paths) {
    for (const auto &spec : specs) {
        if (!is_path(spec)) {
            if (wild_match(spec, name)) return true;
            continue;
        }
        for (const auto &path : paths)
            if (wild_match(spec, path)) return true;
    }
    return false;
}

bool included(const options &o, const std::wstring &name) {
    if (o.files.empty()) return true;
    for (const auto &spec : o.files)
        if (wild_match(spec, name)) return true;
    return false;
}

bool is_link(const WIN32_FIND_DATAW &e) {
    return (e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (e.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT || e.dwReserved0 == IO_REPARSE_TAG_SYMLINK);
}

bool is_folder(const WIN32_FIND_DATAW &e) {
    return e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
}

void print(const std::string &text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// Runs `step` (0 when it worked, else the system's error code) until it works or the
// retries are used up; each failure is reported as robocopy does.
template <class Step>
bool with_retries(const options &o, const char *doing, const std::wstring &path, Step step) {
    for (unsigned long attempt = 0;; ++attempt) {
        DWORD error = step();
        if (error == 0) return true;
        SYSTEMTIME now;
        GetLocalTime(&now);
        char head[96];
        std::snprintf(head, sizeof head, "%04u/%02u/%02u %02u:%02u:%02u ERROR %lu (0x%08lX) ",
                      now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                      static_cast<unsigned long>(error), static_cast<unsigned long>(error));
        print(std::string(head) + doing + " " + win_utf8(path) + "\n" + system_message(error) +
              ".\n");
        // A share that isn't there yet stays away: robocopy doesn't wait for it.
        if (attempt >= o.retries || error == ERROR_BAD_NET_NAME) {
            print("ERROR: RETRY LIMIT EXCEEDED.\n\n");
            return false;
        }
        print("Waiting " + std::to_string(o.wait) + " seconds... Retrying...\n");
        for (unsigned long s = 0; s < o.wait; ++s) Sleep(1000);
    }
}

// The entries of `folder` into *entries: 0, or the error that stopped the listing.
DWORD list(const std::wstring &folder, std::vector<WIN32_FIND_DATAW> *entries) {
    entries->clear();
    size_t cut = folder.find_last_of(L'\\');
    if (upper(cut == std::wstring::npos ? folder : folder.substr(cut + 1)) ==
        L"SYSTEM VOLUME INFORMATION")
        return ERROR_ACCESS_DENIED;
    WIN32_FIND_DATAW e;
    find_handle h(FindFirstFileW(joined(folder, L"*").c_str(), &e));
    if (h.get() == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    do {
        std::wstring name = e.cFileName;
        if (name != L"." && name != L"..") entries->push_back(e);
    } while (FindNextFileW(h.get(), &e));
    DWORD error = GetLastError();
    return error == ERROR_NO_MORE_FILES ? 0 : error;
}

const WIN32_FIND_DATAW *entry_named(const std::vector<WIN32_FIND_DATAW> &entries,
                                    const std::wstring &name) {
    for (const auto &e : entries)
        if (CompareStringOrdinal(e.cFileName, -1, name.c_str(), -1, TRUE) == CSTR_EQUAL) return &e;
    return nullptr;
}

// Creates `path` and the folders above it that are missing.
DWORD make_folders(const std::wstring &path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_ALREADY_EXISTS;
    size_t cut = path.find_last_of(L'\\');
    if (cut != std::wstring::npos && cut > 2) {
        DWORD error = make_folders(path.substr(0, cut));
        if (error) return error;
    }
    if (CreateDirectoryW(path.c_str(), nullptr)) return 0;
    DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS ? 0 : error;
}

// One copy of `from` over `to`: data, then the times and attributes; 0 or the error.
DWORD copy_file(const std::wstring &from, const std::wstring &to, const WIN32_FIND_DATAW &info) {
    handle in(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.ok()) return GetLastError();
    // A read-only copy from an earlier run is replaced like any other.
    DWORD old = GetFileAttributesW(to.c_str());
    if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) &&
        !SetFileAttributesW(to.c_str(), old & ~FILE_ATTRIBUTE_READONLY))
        return GetLastError();
    handle out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.ok()) return GetLastError();
    std::vector<char> buffer(1 << 20);
    for (;;) {
        DWORD got = 0, wrote = 0;
        if (!ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return GetLastError();
        if (got == 0) break;
        if (!WriteFile(out.get(), buffer.data(), got, &wrote, nullptr)) return GetLastError();
        if (wrote != got) return ERROR_DISK_FULL;
    }
    if (!SetFileTime(out.get(), &info.ftCreationTime, &info.ftLastAccessTime,
                     &info.ftLastWriteTime))
        return GetLastError();
    if (!out.close()) return GetLastError();
    DWORD keep = info.dwFileAttributes &
                 (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (!SetFileAttributesW(to.c_str(), keep ? keep : FILE_ATTRIBUTE_NORMAL)) return GetLastError();
    return 0;
}

bool same_file(const WIN32_FIND_DATAW &a, const WIN32_FIND_DATAW &b) {
    return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
           CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
}

// Copies folder `from` into `to`, made when missing.
void copy_folder(const options &o, const std::wstring &from, const std::wstring &to, tally *t) {
    std::vector<WIN32_FIND_DATAW> entries, to_entries;
    if (!with_retries(o, "Accessing Source Directory", from + L"\\",
                      [&] { return list(from, &entries); })) {
        t->failed = true;
        return;
    }
    if (!with_retries(o, "Creating Destination Directory", to + L"\\",
                      [&] { return make_folders(to); })) {
        t->failed = true;
        return;
    }
    if (!with_retries(o, "Accessing Destination Directory", to + L"\\",
                      [&] { return list(to, &to_entries); })) {
        t->failed = true;
        return;
    }
    for (const auto &e : entries) {
        std::wstring name = e.cFileName, src = joined(from, name), dst = joined(to, name);
        if (o.skip_links && is_link(e)) continue;
        const WIN32_FIND_DATAW *there = entry_named(to_entries, name);
        if (is_folder(e)) {
            if (!o.subfolders || left_out(o.xd, name, {src, dst})) continue;
            if (there && !is_folder(*there)) {
                t->mismatch = true;
                continue;
            }
            copy_folder(o, src, dst, t);
            continue;
        }
        if (!included(o, name) || left_out(o.xf, name, {src, dst})) continue;
        if (there && is_folder(*there)) {
            t->mismatch = true;
            continue;
        }
        if (there && same_file(e, *there)) continue;
        if (with_retries(o, "Copying File", src, [&] { return copy_file(src, dst, e); }))
            t->copied = true;
        else
            t->failed = true;
    }
    for (const auto &e : to_entries) {
        std::wstring name = e.cFileName;
        if (entry_named(entries, name)) continue;
        std::vector<std::wstring> paths = {joined(from, name), joined(to, name)};
        bool folder = is_folder(e);
        if (folder ? (o.subfolders && !left_out(o.xd, name, paths))
                   : (included(o, name) && !left_out(o.xf, name, paths)))
            t->extra = true;
    }
}

// "/R:5" → 5 in *value; an invalid number keeps the default, as robocopy does.
void read_count(const std::wstring &text, unsigned long *value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of(L"0123456789") != text.npos)
        return;
    *value = std::wcstoul(text.c_str(), nullptr, 10);
}

int usage(const std::string &why) {
    print("\nERROR : " + why +
          "\n\n"
          "usage: robocopy SOURCE DEST [FILE...] [/E] [/XJ] [/R:n] [/W:n] [/NFL /NDL /NJH /NJS "
          "/NP] [/XF FILE...] [/XD FOLDER...]\n");
    return 16;
}

int run(const std::vector<std::string> &args) {
    options o;
    std::vector<std::wstring> plain;
    enum { NONE, XD, XF } listing = NONE;
    for (size_t i = 1; i < args.size(); ++i) {
        std::wstring a = win_wide(args[i]);
        if (a.size() > 1 && a[0] == L'/') {
            std::wstring s = upper(a);
            if (s == L"/XD")
                listing = XD;
            else if (s == L"/XF")
                listing = XF;
            else if (s == L"/E")
                o.subfolders = true;
            else if (s == L"/XJ" || s == L"/XJD" || s == L"/XJF")
                o.skip_links = true;
            else if (s.starts_with(L"/R:"))
                read_count(s.substr(3), &o.retries);
            else if (s.starts_with(L"/W:"))
                read_count(s.substr(3), &o.wait);
            else if (s != L"/NFL" && s != L"/NDL" && s != L"/NJH" && s != L"/NJS" && s != L"/NP")
                return usage("Invalid Parameter #" + std::to_string(i) + " : \"" + args[i] +
                             "\" (not one this stand-in takes)");
            continue;
        }
        if (listing == XD)
            o.xd.push_back(a);
        else if (listing == XF)
            o.xf.push_back(a);
        else if (plain.size() < 2)
            plain.push_back(a);
        else
            o.files.push_back(a);
    }
    if (plain.size() < 2) return usage("no source and destination folders given");
    for (auto *specs : {&o.xd, &o.xf})
        for (auto &spec : *specs)
            if (is_path(spec)) spec = full_path(spec);
    o.source = full_path(plain[0]);
    o.dest = full_path(plain[1]);
    bool found = with_retries(o, "Accessing Source Directory", o.source + L"\\", [&] {
        DWORD attributes = GetFileAttributesW(o.source.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? DWORD(0) : DWORD(ERROR_DIRECTORY);
    });
    if (!found) return 16;
    tally t;
    copy_folder(o, o.source, o.dest, &t);
    // Wine gives no drive letter whose files follow it: VLMR_TEST_DRIVE_ROOT names a folder
    // the stand-in takes for a drive's root, as a project on a USB stick is.
    std::string test_root;
    bool root = (o.source.size() == 3 && o.source[1] == L':') ||
                (plat_get_env("VLMR_TEST_DRIVE_ROOT", &test_root) && !test_root.empty() &&
                 upper(full_path(win_wide(test_root))) == upper(o.source));
    DWORD attributes = GetFileAttributesW(o.dest.c_str());
    if (root && attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(o.dest.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN |
                                               FILE_ATTRIBUTE_SYSTEM);
    return t.code();
}

} // namespace

int main() {
    return run(utf8_args());
}
