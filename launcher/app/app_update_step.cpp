// The update's steps that the apply and rollback scripts hand to this program: batch and sh
// can't take every name an archive may hold safely, the system's own calls can. Not shown in
// the usage: only the scripts this launcher writes call them, from the project folder.
//   vlmr-launcher --update-place FOLDER   the unpacked new version in FOLDER, put in place
//   vlmr-launcher --update-unplace        what the last update added, taken out again
//   vlmr-launcher --update-finish         the new version synced, then the archive removed
#include "app/app.h"
#include "platform.h"
#include "update.h"

#include <cstdio>
#include <cstring>
#include <string_view>

static void say(const char *line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

int app_update_step(int argc, char **argv) {
    plat_console_attach();
    std::string_view step = argv[1];
    char why[512] = "";
    int ok = 0;
    if (step == "--update-place" && argc == 3)
        ok = update_place(argv[2], say, why, sizeof why);
    else if (step == "--update-unplace" && argc == 2)
        ok = update_unplace(say, why, sizeof why);
    else if (step == "--update-finish" && argc == 2 && !(ok = update_finish(".")))
        std::snprintf(why, sizeof why, "%s (syncing the new version)",
                      plat_error_words(plat_last_error()).c_str());
    else
        std::snprintf(why, sizeof why, "unknown update step %.100s", argv[1]);
    if (ok) return 0;
    std::printf("FAILED %s\n", why);
    std::fflush(stdout);
    return 1;
}
