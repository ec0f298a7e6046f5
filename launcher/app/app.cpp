#include "app/app.h"

#include "core/text.h"
#include "platform.h"
#include "platform_window.h"
#include "screen/screen.h"
#include "ui/ui.h"
#include "work/work.h"

#include <SDL.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>

int file_here(const char *path) {
    return plat_file_opens(path);
}

// A relative path given on the command line, made absolute before the folder changes.
static std::string absolute(const std::string &path) {
    const char sep = plat_conv().dir_sep;
    bool rooted =
        !path.empty() && (path[0] == '/' || path[0] == sep || (path.size() > 1 && path[1] == ':'));
    std::string cwd;
    if (rooted || path.empty() || !plat_get_cwd(&cwd)) return path;
    return cwd + (cwd.ends_with(sep) ? "" : std::string(1, sep)) + path;
}

int to_own_folder(const char *rom) {
    std::string self;
    if (!plat_self_path(&self)) return 0;
    size_t cut = self.find_last_of(plat_conv().dir_sep);
    if (cut == std::string::npos) return 0;
    std::string folder = cut == 0 ? self.substr(0, 1) : self.substr(0, cut);
    if (!plat_set_cwd(folder.c_str())) return 0;
    if (!file_here("BUILD.bat") && !file_here("BUILD.sh")) return 1;
    // The project's root: the launcher works in game/, and a copy there takes over.
    if (!plat_make_dir("game") || !plat_set_cwd("game")) return 0;
    const char *name = plat_conv().launcher_exe;
    if (!file_here(name)) return 1;
    std::string copy = std::string(plat_conv().here) + name;
    const char *argv[] = {copy.c_str(), rom && *rom ? rom : nullptr, nullptr};
    return plat_spawn_detached(argv, nullptr, nullptr) ? 2 : 1;
}

static const char *run_name(int kind) {
    static constexpr const char *NAMES[] = {"idle", "running", "done", "failed", "skipped"};
    return kind >= 0 && kind <= 4 ? NAMES[kind] : "?";
}

std::string report_escape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        char hex[8];
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // U+0080 to U+009F: the 8-bit controls, which some terminals obey in UTF-8 too.
            std::snprintf(hex, sizeof hex, "\\u%04x", next);
            out += hex;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

static void print_report(const launcher_model &m, int can_play) {
    const lstate &s = m.state;
    std::printf("update=%s build=%s pack=%s online=%d can_play=%d\n", run_name(s.update_run),
                run_name(s.build_run), run_name(s.pack_run), s.online, can_play);
    // Release titles and reasons come from GitHub and the build: nothing in them may drive the
    // terminal the report is read on.
    std::printf("download: %s | %s\ninstall: %s | %s\n", report_escape(m.download.text).c_str(),
                report_escape(m.download.right).c_str(), report_escape(m.install.text).c_str(),
                report_escape(m.install.right).c_str());
    if (m.rom_label[0])
        std::printf("rom: %s%s%s\n", report_escape(m.rom_label).c_str(),
                    m.rom_entry[0] ? " | " : "", report_escape(m.rom_entry).c_str());
    for (int i = 0; i < m.news_count && i < 3; ++i)
        std::printf("news: %s %s %s\n", report_escape(m.news[i].tag).c_str(),
                    report_escape(m.news[i].date).c_str(), report_escape(m.news[i].title).c_str());
    if (m.news_from_notes && m.news_limit_reset) {
        char note[200];
        news_limit_note(m.news_limit_reset, note, sizeof note);
        std::printf("news-note: %s\n", note);
    }
}

// The log of this run in the game folder; the last run's is kept beside it.
static void log_start() {
    if (!plat_log_open(LOG_NAME, LOG_OLD_NAME)) return;
    std::string here;
    plat_get_cwd(&here);
    plat_log_note(("launcher: started in " + here).c_str());
}

// Every failure the player is shown goes to the log as well, once for each new text.
static void log_shown_failures(const progress_line &download, const progress_line &install) {
    static std::string logged[2];
    const progress_line *lines[2] = {&download, &install};
    for (int i = 0; i < 2; ++i) {
        if (lines[i]->mark != LINE_FAILED) {
            logged[i].clear();
        } else if (logged[i] != lines[i]->text) {
            logged[i] = lines[i]->text;
            plat_log("launcher: shown: %s\n", lines[i]->text);
        }
    }
}

static void no_window_to_raise() {}

// Two runs in one folder would remove each other's downloads and unpack over each other.
static bool headless_instance(bool wait) {
    char name[128];
    if (!instance_name(name, sizeof name)) return true;
    bool said = false;
    while (!plat_instance_claim(name)) {
        if (!wait) {
            std::fprintf(stderr, "launcher: another launcher is running in this folder\n");
            return false;
        }
        if (!said)
            std::fprintf(stderr, "launcher: another launcher is running in this folder: waiting "
                                 "for it to end\n");
        said = true;
        SDL_Delay(100);
    }
    // Asks to raise a window (another launcher's, one waiting here) are taken and dropped, so
    // that they never fill the queue and pass for a stranger's.
    plat_instance_watch(no_window_to_raise);
    return true;
}

int headless(bool wait, bool go_back) {
    if (to_own_folder(nullptr) != 1) return 2;
    if (!headless_instance(wait)) return HEADLESS_OTHER_RUN;
    log_start();
    settings_read();
    tr_set_language(g_settings.lang);
    work_model_init();
    work_init(NOTES_LANG[g_settings.lang]);
    std::string rom, ignored;
    if (go_back)
        work_go_back();
    else if (plat_get_env("VLMR_LAUNCHER_ROM", &rom) && !rom.empty())
        work_set_rom(rom.c_str());
    else
        work_start();
    launcher_model copy;
    for (;;) {
        work_model_copy(&copy);
        log_shown_failures(copy.download, copy.install);
        if (!copy.busy) break;
        SDL_Delay(50);
    }
    work_stop();
    work_model_copy(&copy);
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

// Why the window could not come up, for the player: a text key.
static const char *g_start_failure = "start_failed";

// The window could not come up: the player still gets the game, or, with no game either, a
// message that says what to do (a program without a console has nowhere else to say it).
static int fall_back() {
    if (start_game()) return 0;
    plat_alert(WINDOW_TITLE, tr(g_start_failure));
    return 1;
}

unsigned long long instance_hash(const char *folder_utf8, bool ignore_case) {
    unsigned long long h = 0xcbf29ce484222325ULL;
    for (char16_t unit : plat_utf8_to_utf16(folder_utf8)) {
        h ^= static_cast<uint16_t>(ignore_case ? std::towlower(static_cast<wint_t>(unit)) : unit);
        h *= 0x100000001b3ULL;
    }
    return h;
}

int instance_name(char *name, size_t size) {
    std::string folder, final_folder;
    if (!plat_get_cwd(&folder)) return 0;
    // A substituted drive, a link or a short name for the folder is the same folder.
    if (plat_final_path(folder.c_str(), &final_folder)) folder = final_folder;
    std::snprintf(name, size, "vlmr-launcher-%016llx",
                  instance_hash(folder.c_str(), plat_conv().names_ignore_case));
    return 1;
}

int single_instance(const char *rom) {
    char name[128];
    if (!instance_name(name, sizeof name)) return 1;
    if (plat_instance_claim(name)) return 1;
    std::string ignored;
    if (plat_get_env("VLMR_LAUNCHER_RESTARTED", &ignored)) {
        // The launcher before this one is ending: its name comes free within moments.
        for (int waited = 0; waited < 10000; waited += 50) {
            SDL_Delay(50);
            if (plat_instance_claim(name)) return 1;
        }
    }
    // A ROM dropped on the program goes to the launcher already open, as a drop on its window.
    plat_instance_signal(name, WINDOW_TITLE, rom && *rom ? rom : nullptr);
    return 0;
}

// What the screen shows besides the model: a change in any of it is worth a new frame (the
// file dialog's coming and going too: the trace follows it).
struct screen_state {
    int mx, my;
    screen_open open;
    screen_settings settings;
    bool operator==(const screen_state &) const = default;
};

static screen_state current_screen() {
    return {g_window.mouse_x, g_window.mouse_y, g_open, g_settings};
}

// What the last drawn frame showed, to tell whether drawing again could change a pixel.
struct frame_snapshot {
    launcher_model model;
    screen_state screen;
};

// Where the pointer was when the last frame was drawn (main thread).
static int g_drawn_mx = -1, g_drawn_my = -1;

static frame_snapshot snapshot() {
    frame_snapshot f;
    work_model_copy(&f.model);
    f.screen = current_screen();
    // a pointer that moved without changing anything it points at draws the same frame
    if (!screen_hover_would_change(g_window.mouse_x, g_window.mouse_y))
        f.screen.mx = g_drawn_mx, f.screen.my = g_drawn_my;
    return f;
}

static bool same_frame(const frame_snapshot &a, const frame_snapshot &b) {
    return std::memcmp(&a.model, &b.model, sizeof a.model) == 0 && a.screen == b.screen;
}

// Nothing can change on screen without an event or a change of the model: no drag or
// capture under way. An open file dialog changes nothing until it answers.
static bool still() {
    return !g_open.drag_volume && g_open.cap < 0;
}

static void raise_when_asked() {
    std::string dropped;
    while (plat_instance_poll(&dropped)) {
        SDL_RestoreWindow(g_window.win);
        SDL_RaiseWindow(g_window.win);
        if (dropped.empty()) continue;
        // Handed over by a second launcher: the same as a drop on this window.
        SDL_Event drop = {};
        drop.type = SDL_DROPFILE;
        drop.drop.file = SDL_strdup(dropped.c_str());
        drop.drop.windowID = SDL_GetWindowID(g_window.win);
        if (drop.drop.file && SDL_PushEvent(&drop) != 1) SDL_free(drop.drop.file);
    }
}

// A still launcher sleeps until an event comes: input, the window's own, a change the run
// wrote into the model, a raise request, a file dialog's answer. It wakes this often anyway, so
// that nothing missed could leave the window behind for long.
static constexpr Uint32 IDLE_WAKE_MS = 2000;
// While a run is under way its changes are drawn at most this often: a progress bar and a
// speed need no more, and the launcher leaves the cores to the build it waits for.
static constexpr Uint64 RUN_DRAW_MS = 100;

// How long to wait instead of drawing this frame; 0 draws it.
static Uint32 wait_before_drawing(const frame_snapshot &now, const frame_snapshot &last,
                                  bool have_last, Uint64 since_drawn) {
    if (!have_last || !still()) return 0;
    if (same_frame(now, last)) return IDLE_WAKE_MS;
    if (now.model.busy && since_drawn < RUN_DRAW_MS) {
        // the model is looked at again when the wait ends: no event needed meanwhile
        work_wake_hold(true);
        return static_cast<Uint32>(RUN_DRAW_MS - since_drawn);
    }
    return 0;
}

int run_worth_a_word(const lstate &s, uint64_t took_ms, int focused) {
    auto ended = [](int kind) { return kind == RUN_DONE || kind == RUN_FAILED; };
    bool worked = ended(s.build_run) || ended(s.update_run) || ended(s.pack_run);
    return worked && !focused && took_ms >= LONG_RUN_MS ? 1 : 0;
}

// A run under way shows its progress on the task bar's entry; a long one's end is told to a
// player who went elsewhere meanwhile (main thread).
static void watch_run(const launcher_model &m) {
    static bool busy = false;
    static Uint64 since = 0;
    static int shown = -1; // the last step of 5 % shown on the task bar
    SDL_Window *win = g_window.win;
    if (m.busy) {
        if (!busy) busy = true, since = SDL_GetTicks64();
        int step = static_cast<int>(m.install.frac * 20);
        if (step != shown) {
            shown = step;
            plat_taskbar_progress(win, m.install.frac);
        }
        return;
    }
    if (!busy) return;
    busy = false;
    shown = -1;
    plat_taskbar_progress(win, -1);
    int focused = (SDL_GetWindowFlags(win) & SDL_WINDOW_INPUT_FOCUS) != 0;
    if (run_worth_a_word(m.state, SDL_GetTicks64() - since, focused))
        plat_notify_done(win, WINDOW_TITLE, m.install.text);
}

// Benchmarks: draw this many frames one after another, say how long they took and end.
static int g_flat_out = 0;

// The first run, started after the first frame; the ROM handed over on the command line.
static bool g_first_run_due = false;
static std::string g_first_run_rom;

static void start_first_run() {
    if (!g_first_run_due) return;
    g_first_run_due = false;
    // the first run takes in a ROM handed over on the command line, as a drop would
    if (g_first_run_rom.empty() || !screen_rom_offered(g_first_run_rom.c_str())) work_start();
}

// A controller plugged in before is announced by an event, as one plugged in later.
static void open_controllers() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        plat_log("launcher: controllers: %s\n", SDL_GetError());
}

static int main_loop(bool demo, const char *shot) {
    Uint64 flat_out_start = SDL_GetPerformanceCounter();
    int running = 1;
    frame_snapshot last = {};
    bool have_last = false;
    Uint64 drawn_at = 0;
    for (int frame_no = 1;; ++frame_no) {
        Uint64 t0 = SDL_GetTicks64();
        SDL_Event e;
        bool had_events = false;
        while (SDL_PollEvent(&e)) {
            // the model and a moved pointer count only through what they change (the
            // snapshot says)
            if (work_is_wake(e)) continue;
            window_event(&e);
            if (e.type != SDL_MOUSEMOTION) had_events = true;
            screen_handle_event(e, &running);
        }
        work_wake_hold(false);
        if (plat_display_lost(g_window.win)) {
            plat_log("launcher: the display is gone\n");
            break;
        }
        if (!demo) work_poll();
        screen_picker_poll();
        bool held = focus_tick(SDL_GetTicks64()) != 0;
        raise_when_asked();
        frame_snapshot now = snapshot();
        if (!demo) log_shown_failures(now.model.download, now.model.install);
        if (!demo && !shot) watch_run(now.model);
        // A run that ended may have built the game: its ROM's banner becomes the icon.
        if (have_last && last.model.busy && !now.model.busy) window_icon();
        Uint32 wait = 0;
        if (running && !shot && !had_events && !held && g_flat_out <= 0)
            wait = wait_before_drawing(now, last, have_last, SDL_GetTicks64() - drawn_at);
        if (wait) {
            // Drawing now would repeat the frame on screen, or draw a run's progress too often.
            SDL_WaitEventTimeout(nullptr, static_cast<int>(wait));
            --frame_no;
            continue;
        }
        int w = BASE_W, h = BASE_H;
        if (SDL_GetRendererOutputSize(g_window.ren, &w, &h) != 0) w = BASE_W, h = BASE_H;
        screen_draw(w, h);
        g_drawn_mx = g_window.mouse_x, g_drawn_my = g_window.mouse_y;
        if (shot && frame_no == 2) {
            if (ui_save_png(shot, w, h)) break;
            plat_log("launcher: can't save %s\n", shot);
            std::exit(1);
        }
        if (!shot || frame_no == 1) SDL_RenderPresent(g_window.ren);
        trace_shown(now.model, w, h);
        drawn_at = SDL_GetTicks64();
        if (g_flat_out > 0 && frame_no >= g_flat_out) {
            plat_log("launcher: %d frames in %.1f ms\n", g_flat_out,
                     static_cast<double>(SDL_GetPerformanceCounter() - flat_out_start) * 1000.0 /
                         static_cast<double>(SDL_GetPerformanceFrequency()));
            break;
        }
        if (frame_no == 1) {
            start_first_run();
            open_controllers();
        }
        Uint64 spent = SDL_GetTicks64() - t0;
        if (spent <= 14 && g_flat_out <= 0) SDL_Delay(static_cast<Uint32>(15 - spent));
        if (!running) break;
        last = now;
        last.screen.mx = g_drawn_mx, last.screen.my = g_drawn_my;
        have_last = true;
    }
    plat_picker_close();
    if (!shot && !demo) window_place_save();
    work_stop();
    SDL_Quit();
    return 0;
}

// Without a display SDL may pick a driver that shows nothing (offscreen): a window there is
// no window for the player, so the launcher takes its way out as when none can be made,
// unless that driver was asked for by name.
static bool window_can_show() {
    std::string asked;
    if (plat_get_env("SDL_VIDEODRIVER", &asked) && !asked.empty()) return true;
    const char *driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// Task bars group the window under the game's name: X11's window class and Wayland's app id
// (a player's own setting of either is kept).
static void window_class() {
    std::string ignored;
    for (const char *name : {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"})
        if (!plat_get_env(name, &ignored)) plat_set_env(name, "velmora-ravere");
    SDL_SetHint(SDL_HINT_APP_NAME, WINDOW_TITLE);
}

// The language of the settings in the launcher's game folder, without starting anything there.
static void language_of_own_folder() {
    std::string self;
    size_t cut = plat_self_path(&self) ? self.find_last_of(plat_conv().dir_sep) : std::string::npos;
    if (cut == std::string::npos || !plat_set_cwd(self.substr(0, cut ? cut : 1).c_str())) return;
    if (file_here("BUILD.bat") || file_here("BUILD.sh")) plat_set_cwd("game");
    settings_read();
    tr_set_language(g_settings.lang);
}

int app_main(int argc, char **argv) {
    plat_std_streams_ready();
    if (argc >= 2 && argv[1] && std::string_view(argv[1]).starts_with("--update-"))
        return app_update_step(argc, argv);
    SDL_SetMainReady();
    app_options o;
    std::string out, err;
    int parsed = app_parse_args(argc, argv, &o, &out, &err);
    if (parsed >= 0) {
        if (plat_console_attach()) {
            std::fputs(parsed == 0 ? out.c_str() : err.c_str(), parsed == 0 ? stdout : stderr);
        } else {
            // Started from Explorer or a shortcut (two files dropped on it): nobody would read
            // a standard stream. Said in the language the game folder's settings name.
            language_of_own_folder();
            if (parsed == 0)
                plat_notice(WINDOW_TITLE, out.c_str());
            else
                plat_alert(WINDOW_TITLE, (std::string(tr("args_bad")) + "\n\n" + err).c_str());
        }
        return parsed;
    }
    if (o.headless) {
        plat_console_attach();
        return headless(o.wait, o.rollback);
    }
    std::string rom = absolute(o.rom);
    int folder = to_own_folder(rom.c_str());
    if (folder == 2) return 0;
    if (folder == 0) {
        plat_log("launcher: can't go to its own folder\n");
        return fall_back();
    }
    window_class();
    window_windows_hints();
    bool has_shot = o.has_shot;
    const std::string &shot = o.shot, &demo = o.demo;
    // A picture never takes the place of a device, a FIFO, a link or a folder.
    if (has_shot && plat_path_kind(shot.c_str()) == 2) {
        std::fprintf(stderr, "launcher: can't save %s: something that isn't a file is there\n",
                     shot.c_str());
        return 1;
    }
    if (!has_shot && !single_instance(rom.c_str())) return 0;
    // a screenshot or a demo leaves the log of a launcher that may run in this folder alone
    if (!has_shot && !o.has_demo) log_start();
    // Controllers come after the first frame (see main_loop): looking for them takes time.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        plat_log("launcher: SDL: %s\n", SDL_GetError());
        return fall_back();
    }
    // Decoding the picture takes about as long as making the window: both at once. Not
    // sooner: a second thread during SDL's start makes X11's input-method setup take a lock
    // for every byte it reads.
    screen_decode_ahead();
    if (!has_shot && !window_can_show()) {
        plat_log("launcher: no display to show a window on\n");
        SDL_Quit();
        return fall_back();
    }
    settings_read();
    tr_set_language(g_settings.lang);
    work_model_init();
    bool has_demo = o.has_demo;
    work_wake_init();
    plat_instance_watch(work_wake);
    plat_picker_watch(work_wake);
    std::string frames;
    if (plat_get_env("VLMR_LAUNCHER_FRAMES", &frames)) g_flat_out = std::atoi(frames.c_str());
    trace_open();
    const char *failure = nullptr;
    if (!screen_open_window(has_shot, &failure)) {
        if (failure) g_start_failure = failure;
        return fall_back();
    }
    if (has_demo) {
        screen_set_demo(1);
        demo_apply(demo.c_str());
    } else {
        work_init(NOTES_LANG[g_settings.lang]);
        // the run starts once the first frame is up: its start (libcurl's among it) is no
        // part of the way to the window
        g_first_run_rom = rom;
        g_first_run_due = true;
        if (g_settings.unreadable) screen_post_error_key("err_settings_read");
    }
    return main_loop(has_demo, has_shot ? shot.c_str() : nullptr);
}
