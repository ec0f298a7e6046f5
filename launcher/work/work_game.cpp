// Starting the game itself: a program of its own, detached, that outlives the launcher.
#include "work/work.h"

#include "platform.h"

#include <string>

int start_game() {
    plat_set_env("VLMR_LAUNCHER", "1");
    std::string folder;
    if (!plat_get_cwd(&folder)) return 0;
    const char sep = plat_conv().dir_sep;
    std::string game =
        folder + (folder.ends_with(sep) ? "" : std::string(1, sep)) + plat_conv().game_exe;
    const char *argv[] = {game.c_str(), nullptr};
    return plat_spawn_detached(argv, folder.c_str(), nullptr);
}
