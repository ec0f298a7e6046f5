// The headless report of a whole launcher run, as the Linux and the Windows runs read it, and
// the cases whose expected lines are the same on both systems.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct report {
    int code = -1;
    std::string first, download, install;
    std::vector<std::string> news, other;
};

inline void report_take_line(report *r, const std::string &l) {
    if (l.starts_with("update="))
        r->first = l;
    else if (l.starts_with("download: "))
        r->download = l.substr(10);
    else if (l.starts_with("install: "))
        r->install = l.substr(9);
    else if (l.starts_with("news: "))
        r->news.push_back(l.substr(6));
    else
        r->other.push_back(l);
}

// The HD pack tool's failures (VLMR_SAMPLE_PACK_FAIL) on a built game with nothing newer.
struct pack_outcome_case {
    const char *fail;
    const char *first, *download;
};
inline constexpr pack_outcome_case PACK_OUTCOMES[] = {
    {"offline", "update=skipped build=skipped pack=skipped online=0 can_play=0",
     "HD pack: offline: no connection | "},
    {"busy", "update=skipped build=skipped pack=failed online=1 can_play=0",
     "The HD pack is already being installed (is the game open?) | "},
    {"silent", "update=skipped build=skipped pack=failed online=1 can_play=0",
     "The HD pack tool stopped: hd-pack.log in the game folder says why | "},
    {"crash", "update=skipped build=skipped pack=failed online=1 can_play=0",
     "The HD pack tool stopped: hd-pack.log in the game folder says why | "},
};

// A small zip whose directory lists one entry, `name`, as `listed` bytes unpacked (the entry
// itself holds one byte): what a ROM's zip says of itself before anything is unpacked.
inline std::string zip_listing(const std::string &name, uint32_t listed) {
    auto put = [](std::string *out, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>(v >> (8 * i) & 0xFF));
    };
    const uint16_t n = static_cast<uint16_t>(name.size());
    std::string zip;
    put(&zip, 0x04034b50, 4);
    put(&zip, 20, 2), put(&zip, 0, 2), put(&zip, 0, 2), put(&zip, 0, 4), put(&zip, 0, 4);
    put(&zip, 1, 4), put(&zip, listed, 4), put(&zip, n, 2), put(&zip, 0, 2);
    zip += name + "x";
    const size_t directory = zip.size();
    put(&zip, 0x02014b50, 4);
    put(&zip, 20, 2), put(&zip, 20, 2), put(&zip, 0, 2), put(&zip, 0, 2), put(&zip, 0, 4);
    put(&zip, 0, 4), put(&zip, 1, 4), put(&zip, listed, 4), put(&zip, n, 2), put(&zip, 0, 2);
    put(&zip, 0, 2), put(&zip, 0, 2), put(&zip, 0, 2), put(&zip, 0, 4), put(&zip, 0, 4);
    zip += name;
    const size_t directory_size = zip.size() - directory;
    put(&zip, 0x06054b50, 4);
    put(&zip, 0, 2), put(&zip, 0, 2), put(&zip, 1, 2), put(&zip, 1, 2);
    put(&zip, directory_size, 4), put(&zip, directory, 4), put(&zip, 0, 2);
    return zip;
}

// The ROMs no DS cartridge holds, refused before anything is copied; the sizes are made
// sparse, so no test writes them out.
struct too_big_rom {
    const char *name;
    int64_t sparse_size; // 0: the file is `zip_listed`'s zip
    uint32_t zip_listed;
};
inline constexpr too_big_rom TOO_BIG_ROMS[] = {
    {"huge.nds", int64_t{3} << 30, 0},
    {"just over.nds", (int64_t{512} << 20) + 1, 0},
    {"lying.zip", 0, (uint32_t{512} << 20) + 1},
    {"huge.zip", int64_t{600} << 20, 0},
};
inline constexpr const char *TOO_BIG_LINE =
    "That file is too large to be a DS ROM (512 MB at most) | ";
