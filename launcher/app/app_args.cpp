// The command line: the run modes as options, with the environment variables that name them
// still taken when no option does.
#include "app/app.h"
#include "platform.h"

#include <cstdio>
#include <string>
#include <string_view>

#ifndef VLMR_LAUNCHER_VERSION
#define VLMR_LAUNCHER_VERSION "0"
#endif

const char APP_USAGE[] =
    "usage: vlmr-launcher [--headless [--wait] [--rollback]]\n"
    "       vlmr-launcher [--demo PRESET] [--screenshot FILE]\n"
    "       vlmr-launcher ROM\n"
    "       vlmr-launcher --help | --version\n"
    "\n"
    "The Velmora Ravere launcher: takes in your ROM, builds the game, keeps it up to date\n"
    "and starts it. Run it from the game folder, or from the project folder.\n"
    "\n"
    "  --headless         one run without a window; prints its report (VLMR_LAUNCHER_HEADLESS)\n"
    "                     exit codes: 0 the game can be played, 1 not, 2 no game folder,\n"
    "                     3 another launcher is running in this folder\n"
    "  --wait             with --headless: waits for another launcher in this folder to end\n"
    "                     instead of ending with 3\n"
    "  --rollback         with --headless: goes back to the version before the last update,\n"
    "                     builds it, and takes the version left out of the updates\n"
    "  --demo PRESET      shows a made-up screen; nothing runs (VLMR_LAUNCHER_DEMO)\n"
    "  --screenshot FILE  saves the first screen as a PNG and ends (VLMR_LAUNCHER_SHOT)\n"
    "  ROM                takes in this file as CHOOSE THE ROM would\n"
    "  --help             this text\n"
    "  --version          the launcher's version\n";

// An option that takes a value: "--name VALUE" or "--name=VALUE". 1 taken, 0 not this
// option, -1 the value is missing.
static int take_value(std::string_view name, int argc, char **argv, int *i, std::string *out) {
    std::string_view arg = argv[*i];
    if (arg == name) {
        if (*i + 1 >= argc) return -1;
        *out = argv[++*i];
        return 1;
    }
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        *out = arg.substr(name.size() + 1);
        return 1;
    }
    return 0;
}

int app_parse_args(int argc, char **argv, app_options *o, std::string *out, std::string *err) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--help" || arg == "-h") {
            *out = APP_USAGE;
            return 0;
        }
        if (arg == "--version") {
            *out = std::string("vlmr-launcher ") + VLMR_LAUNCHER_VERSION + "\n";
            return 0;
        }
        if (arg == "--headless") {
            o->headless = true;
            continue;
        }
        if (arg == "--wait") {
            o->wait = true;
            continue;
        }
        if (arg == "--rollback") {
            o->rollback = true;
            continue;
        }
        // A drop on the program's icon, or "Open with", hands over one path and nothing else.
        if (argc == 2 && !arg.empty() && arg[0] != '-' && plat_exists(argv[i]) &&
            !plat_is_dir(argv[i])) {
            o->rom = arg;
            continue;
        }
        // Two files or a folder dropped on the program's icon: said as such.
        if (!arg.empty() && arg[0] != '-' && plat_exists(argv[i])) {
            *err = "vlmr-launcher: " + (plat_is_dir(argv[i])
                                            ? std::string(arg) + " is a folder, not a ROM file\n"
                                            : "a ROM file comes alone, with no other file or "
                                              "option\n");
            *err += APP_USAGE;
            return 2;
        }
        int got = take_value("--demo", argc, argv, &i, &o->demo);
        if (got == 1) {
            o->has_demo = true;
            continue;
        }
        if (got == 0) got = take_value("--screenshot", argc, argv, &i, &o->shot);
        if (got == 1 && !o->shot.empty()) {
            o->has_shot = true;
            continue;
        }
        *err = got == -1 || got == 1 ? "vlmr-launcher: " + std::string(arg) + " needs a value\n"
                                     : "vlmr-launcher: unknown option " + std::string(arg) + "\n";
        *err += APP_USAGE;
        return 2;
    }
    // The variables name the same modes where no option did.
    std::string ignored;
    if (!o->headless) o->headless = plat_get_env("VLMR_LAUNCHER_HEADLESS", &ignored) != 0;
    if (!o->has_demo) o->has_demo = plat_get_env("VLMR_LAUNCHER_DEMO", &o->demo) != 0;
    if (!o->has_shot) o->has_shot = plat_get_env("VLMR_LAUNCHER_SHOT", &o->shot) != 0;
    // Going back changes the project: never on a guess about which mode was meant.
    if (o->rollback && !o->headless) {
        *err = "vlmr-launcher: --rollback goes with --headless\n";
        *err += APP_USAGE;
        return 2;
    }
    // A misspelt preset would show a live-looking screen whose PLAY does nothing.
    if (o->has_demo && !o->headless && !demo_known(o->demo)) {
        *err = "vlmr-launcher: unknown demo preset " + o->demo + "; the presets:";
        for (const char *preset : DEMO_PRESETS) *err = *err + " " + preset;
        *err += "\n";
        return 2;
    }
    return -1;
}
