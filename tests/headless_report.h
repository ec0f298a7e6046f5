// The headless report of a whole launcher run, as the Linux and the Windows runs read it, and
// the cases whose expected lines are the same on both systems.
#pragma once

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
struct pack_outcome {
    const char *fail;
    const char *first, *download;
};
inline constexpr pack_outcome PACK_OUTCOMES[] = {
    {"offline", "update=skipped build=skipped pack=skipped online=0 can_play=0",
     "HD pack: offline: no connection | "},
    {"busy", "update=skipped build=skipped pack=failed online=1 can_play=0",
     "The HD pack is already being installed (is the game open?) | "},
    {"silent", "update=skipped build=skipped pack=failed online=1 can_play=0",
     "The HD pack tool stopped: hd-pack.log in the game folder says why | "},
    {"crash", "update=skipped build=skipped pack=failed online=1 can_play=0",
     "The HD pack tool stopped: hd-pack.log in the game folder says why | "},
};
