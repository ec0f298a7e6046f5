// The XDG desktop portal's file chooser, for the POSIX desktop code only.
#pragma once

#include <atomic>
#include <string>

enum { PORTAL_CHOSEN = 1, PORTAL_CANCELLED = -1, PORTAL_FAILED = -2, PORTAL_ABSENT = -3 };

struct portal_request {
    std::string parent;                      // "x11:<hex id>", or empty
    std::string title;                       // UTF-8
    std::string filter_name;                 // the name of the ROM filter
    std::string folder;                      // where it opens; empty: the portal's choice
    const std::atomic<bool> *stop = nullptr; // set: give up waiting (the launcher is ending)
};

// Shows the portal's open-file dialog and waits for the player's answer. PORTAL_CHOSEN with
// the local path; PORTAL_CANCELLED; PORTAL_FAILED (the portal showed nothing usable);
// PORTAL_ABSENT (no session bus or no portal on it: the next tool is tried).
int portal_open_file(const portal_request &r, std::string *path);
