// Rewrites settings.ini and controls.ini in a folder without end, each time with a new value,
// for tools/kill-trial.sh to kill at random moments; with --check, says whether the files
// there are whole (each as one of the states written, or not there yet).
//   write-trial FOLDER
//   write-trial --check FOLDER
#include "controls.h"
#include "core/ini.h"
#include "platform.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

static int write_forever() {
    controls_defaults();
    for (unsigned i = 0;; ++i) {
        // a different length every time, so a cut file can't pass for a whole one
        std::string value(1 + i % 40, static_cast<char>('a' + i % 26));
        if (!settings_update("settings.ini", "trial", value.c_str())) return 1;
        controls_set_key(0, 0, i % 2 ? SDL_SCANCODE_Z : SDL_SCANCODE_RETURN);
        if (!controls_save()) return 1;
    }
}

// settings.ini: the first line a new file starts with, then the trial's one line, whole.
static bool settings_whole() {
    char *raw = nullptr;
    int got = ini_load("settings.ini", &raw);
    ini_text text(raw);
    if (got == 0) return true;
    if (got != 1) return false;
    char value[64] = "";
    if (!ini_get(text.get(), "trial", value, sizeof value)) return false;
    std::string want = "settings_version = 5\ntrial = " + std::string(value) + "\n";
    size_t n = std::strlen(value);
    return want == text.get() && n >= 1 && n <= 40 && std::string(n, value[0]) == value;
}

// controls.ini: the whole file a new one with the same bindings is (a save keeps what it
// doesn't understand, so a cut file is written anew from nothing to be compared).
static bool controls_whole() {
    FILE *f = plat_fopen("controls.ini", "rb");
    if (!f) return !plat_exists("controls.ini");
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    controls_defaults();
    controls_load();
    if (!plat_delete("controls.ini") || !controls_save()) return false;
    FILE *again = plat_fopen("controls.ini", "rb");
    if (!again) return false;
    std::string whole;
    while ((n = std::fread(buf, 1, sizeof buf, again)) > 0) whole.append(buf, n);
    std::fclose(again);
    return whole == text;
}

int main(int argc, char **argv) {
    bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: write-trial [--check] FOLDER\n");
        return 2;
    }
    if (!plat_set_cwd(argv[argc - 1])) return 2;
    if (!check) return write_forever();
    bool settings = settings_whole(), controls = controls_whole();
    if (!settings) std::printf("settings.ini is damaged\n");
    if (!controls) std::printf("controls.ini is damaged\n");
    return settings && controls ? 0 : 1;
}
