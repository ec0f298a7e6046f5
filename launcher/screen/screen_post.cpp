// What the screen says on the install line: the failures of its own actions.
#include "core/text.h"
#include "screen/screen.h"
#include "work/work.h"

#include <cstdio>
#include <string>

void screen_post_error(const char *message) {
    SDL_LockMutex(g_m.lock);
    std::snprintf(g_m.install.text, sizeof g_m.install.text, "%.199s", message);
    g_m.install.mark = LINE_FAILED;
    SDL_UnlockMutex(g_m.lock);
}

void screen_post_error_key(const char *key, const char *arg) {
    SDL_LockMutex(g_m.lock);
    progress_line &line = g_m.install;
    const std::string right = line.right; // kept, as screen_post_error keeps it
    line_say(&line, key, arg, nullptr, 0, right.c_str(), line.frac, LINE_FAILED);
    SDL_UnlockMutex(g_m.lock);
}
