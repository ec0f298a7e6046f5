// Stand-in for Windows' robocopy.exe, whose Wine version (8.0) copies nothing. It takes what
// the update scripts give it:
//
//   robocopy SOURCE DEST /E [/XJ] [/NFL /NDL /NJH /NJS /NP] [/XD NAME...]
//
// Every file of SOURCE and its subfolders (empty ones too) is copied into DEST, replacing
// what is there; files only DEST has stay. /XD leaves out folders of those names at any
// depth, /XJ leaves out junctions and folder links; the logging switches are accepted and
// change nothing (this copy prints nothing). Exit codes as robocopy's: 0 nothing copied,
// 1 files copied, 8 some could not be copied, 16 a usage error or no source.
#include "stand_in.h"

#include <cwctype>
#include <string>
#include <vector>

struct options {
    std::wstring source, dest;
    std::vector<std::wstring> excluded; // /XD names
    bool skip_junctions = false;
};

static bool same_name(const std::wstring &a, const std::wstring &b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

static bool is_excluded(const options &o, const std::wstring &name) {
    for (const auto &x : o.excluded)
        if (same_name(x, name)) return true;
    return false;
}

static bool parse(const std::vector<std::string> &args, options *o) {
    std::vector<std::wstring> plain;
    bool in_xd = false;
    for (size_t i = 1; i < args.size(); ++i) {
        std::wstring a = win_wide(args[i]);
        if (a.size() > 1 && a[0] == L'/') {
            std::wstring upper = a;
            for (auto &c : upper) c = static_cast<wchar_t>(std::towupper(c));
            in_xd = upper == L"/XD";
            if (upper == L"/XJ") o->skip_junctions = true;
            continue;
        }
        if (in_xd)
            o->excluded.push_back(a);
        else
            plain.push_back(a);
    }
    if (plain.size() != 2) return false;
    o->source = plain[0];
    o->dest = plain[1];
    return true;
}

// The copy gets a fresh time stamp, as a build's own outputs would.
static int copy_file(const std::wstring &from, const std::wstring &to) {
    return CopyFileW(from.c_str(), to.c_str(), FALSE) ? 1 : 0;
}

// Copies folder `from` into `to`; counts copied files and failures.
static void copy_tree(const options &o, const std::wstring &from, const std::wstring &to,
                      int *copied, int *failed) {
    if (!CreateDirectoryW(to.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        ++*failed;
        return;
    }
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((from + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        ++*failed;
        return;
    }
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring src = from + L"\\" + name, dst = to + L"\\" + name;
        bool folder = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        bool link = found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        if (folder) {
            if (is_excluded(o, name) || (link && o.skip_junctions)) continue;
            copy_tree(o, src, dst, copied, failed);
        } else if (copy_file(src, dst)) {
            ++*copied;
        } else {
            ++*failed;
        }
    } while (FindNextFileW(h, &found));
    FindClose(h);
}

int main() {
    options o;
    if (!parse(utf8_args(), &o)) {
        std::fprintf(stderr, "usage: robocopy SOURCE DEST /E [/XJ] [/XD NAME...]\n");
        return 16;
    }
    DWORD attributes = GetFileAttributesW(o.source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        std::fprintf(stderr, "robocopy: no source folder %s\n", win_utf8(o.source).c_str());
        return 16;
    }
    int copied = 0, failed = 0;
    copy_tree(o, o.source, o.dest, &copied, &failed);
    if (failed) return 8;
    return copied ? 1 : 0;
}
