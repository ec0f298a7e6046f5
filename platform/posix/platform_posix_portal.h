// The XDG desktop portal's file chooser, for the POSIX desktop code only.
#pragma once

#include <atomic>
#include <string>

enum { PORTAL_CHOSEN = 1, PORTAL_CANCELLED = -1, PORTAL_FAILED = -2, PORTAL_ABSENT = -3 };

struct portal_request {
    std::string parent;                         // "x11:<hex id>", or empty
    std::string title;                          // UTF-8
    std::string filter_name;                    // the name of the ROM filter
    std::string folder;                         // where it opens; empty: the portal's choice
    const std::atomic<bool> *stop = nullptr;    // set: the launcher is ending
    const std::atomic<bool> *give_up = nullptr; // set: the player no longer waits for it
};

// Shows the portal's open-file dialog and waits for the player's answer. PORTAL_CHOSEN with
// the local path; PORTAL_CANCELLED (the player closed it, or `stop`); PORTAL_FAILED (a choice
// that is no local file); PORTAL_ABSENT (no dialog from the portal: no session bus, no portal,
// an error or no reply, an answer it can't have meant, the portal left the bus, or `give_up`;
// the next tool is tried).
int portal_open_file(const portal_request &r, std::string *path);
