#include "launcher.h"

#include "lnch_ini.h"
#include "lnch_text.h"
#include "lnch_work.h"
#include "platform.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char *const NOTES_LANG[6] = {"", "", "fr", "de", "it", "es"};
const char *const LANG_NAMES[6] = {"", "english", "french", "german", "italian", "spanish"};

int g_lang = 1;
int g_classic = 0;
int g_fullscreen = 0;
int g_volume = 100;
int g_settings_unreadable = 0;

static int language_number(const char *text, const char *key) {
    char value[64];
    if (!ini_get(text, key, value, sizeof value)) return 1;
    for (int i = 1; i <= 5; ++i)
        if (std::strcmp(value, LANG_NAMES[i]) == 0) return i;
    return 1;
}

void settings_read() {
    char *raw = nullptr;
    g_settings_unreadable = ini_load("settings.ini", &raw) == -1;
    ini_text text(raw);
    const char *t = text.get();
    g_lang = language_number(t, "menu_language");
    if (g_lang == 1) g_lang = language_number(t, "language");
    char value[64];
    g_classic = ini_get(t, "mode", value, sizeof value) && std::strcmp(value, "enhanced") != 0;
    g_fullscreen = ini_get(t, "fullscreen", value, sizeof value) && std::atoi(value) != 0;
    g_volume = 100;
    if (ini_get(t, "volume", value, sizeof value)) {
        int v = std::atoi(value);
        g_volume = static_cast<unsigned>(v) > 100 ? 100 : v;
    }
}

int file_here(const char *path) {
    FILE *f = plat_fopen(path, "rb");
    if (!f) return 0;
    std::fclose(f);
    return 1;
}

int to_own_folder() {
    std::string self;
    if (!plat_self_path(&self)) return 0;
    size_t cut = self.find_last_of('/');
    if (cut == std::string::npos) return 0;
    std::string folder = cut == 0 ? "/" : self.substr(0, cut);
    if (!plat_set_cwd(folder.c_str())) return 0;
    if (!file_here("BUILD.bat") && !file_here("BUILD.sh")) return 1;
    // The project's root: the launcher works in game/, and a copy there takes over.
    if (!plat_make_dir("game") || !plat_set_cwd("game")) return 0;
    const char *name = plat_conv().launcher_exe;
    if (!file_here(name)) return 1;
    std::string copy = std::string(plat_conv().here) + name;
    const char *argv[] = {copy.c_str(), nullptr};
    return plat_spawn_detached(argv, nullptr, nullptr) ? 2 : 1;
}

int start_game() {
    plat_set_env("VLMR_LAUNCHER", "1");
    std::string folder;
    if (!plat_get_cwd(&folder)) return 0;
    std::string game = folder + (folder.ends_with('/') ? "" : "/") + plat_conv().game_exe;
    const char *argv[] = {game.c_str(), nullptr};
    return plat_spawn_detached(argv, folder.c_str(), nullptr);
}

static const char *run_name(int kind) {
    static constexpr const char *NAMES[] = {"idle", "running", "done", "failed", "skipped"};
    return kind >= 0 && kind <= 4 ? NAMES[kind] : "?";
}

static void print_report(const launcher_model &m, int can_play) {
    const lstate &s = m.state;
    std::printf("update=%s build=%s pack=%s online=%d can_play=%d\n", run_name(s.update_run),
                run_name(s.build_run), run_name(s.pack_run), s.online, can_play);
    std::printf("download: %s | %s\ninstall: %s | %s\n", m.download.text, m.download.right,
                m.install.text, m.install.right);
    for (int i = 0; i < m.news_count && i < 3; ++i)
        std::printf("news: %s %s %s\n", m.news[i].tag, m.news[i].date, m.news[i].title);
}

int headless() {
    if (to_own_folder() != 1) return 2;
    settings_read();
    tr_set_language(g_lang);
    g_m.lock = SDL_CreateMutex();
    work_init(NOTES_LANG[g_lang]);
    std::string rom, ignored;
    if (plat_get_env("VLMR_LAUNCHER_ROM", &rom) && !rom.empty())
        work_set_rom(rom.c_str());
    else
        work_start();
    for (;;) {
        SDL_LockMutex(g_m.lock);
        int busy = g_m.busy;
        SDL_UnlockMutex(g_m.lock);
        if (!busy) break;
        SDL_Delay(50);
    }
    work_stop();
    SDL_LockMutex(g_m.lock);
    launcher_model copy = g_m;
    SDL_UnlockMutex(g_m.lock);
    copy.lock = nullptr;
    int can_play = lstate_can_play(&copy.state);
    print_report(copy, can_play);
    if (can_play && plat_get_env("VLMR_LAUNCHER_PLAY", &ignored)) {
        int started = start_game();
        unsigned long error = started ? 0 : plat_last_error();
        std::printf("play=%s %lu\n", started ? "started" : "failed", error);
    }
    std::fflush(stdout);
    return can_play ? 0 : 1;
}

// The window could not come up: the player still gets the game.
static int fall_back() {
    return start_game() ? 0 : 1;
}

int launcher_main(int, char **) {
    SDL_SetMainReady();
    std::string ignored;
    if (plat_get_env("VLMR_LAUNCHER_HEADLESS", &ignored)) return headless();
    int folder = to_own_folder();
    if (folder == 2) return 0;
    if (folder == 0) {
        std::fprintf(stderr, "launcher: can't go to its own folder\n");
        return fall_back();
    }
    std::fprintf(stderr, "launcher: window: this build has no window yet\n");
    return fall_back();
}
