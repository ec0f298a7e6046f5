#include "app/app.h"

#include "core/ini.h"
#include "core/text.h"
#include "ui/ui.h"
#include "work/work.h"
#include "platform.h"
#include "platform_window.h"

#include <SDL.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>

const char *const NOTES_LANG[6] = {"", "", "fr", "de", "it", "es"};
const char *const LANG_NAMES[6] = {"", "english", "french", "german", "italian", "spanish"};

SDL_Window *g_win = nullptr;
SDL_Renderer *g_ren = nullptr;
int g_lang = 1;
int g_classic = 0;
int g_fullscreen = 0;
int g_volume = 100;
int g_size = 0;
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
    for (int i = 0; i < m.news_count && i < 3; ++i)
        std::printf("news: %s %s %s\n", report_escape(m.news[i].tag).c_str(),
                    report_escape(m.news[i].date).c_str(), report_escape(m.news[i].title).c_str());
    if (m.news_from_notes && m.news_limit_reset) {
        char note[200];
        news_limit_note(m.news_limit_reset, note, sizeof note);
        std::printf("news-note: %s\n", note);
    }
}

int headless() {
    if (to_own_folder(nullptr) != 1) return 2;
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

int single_instance() {
    std::string folder;
    if (!plat_get_cwd(&folder)) return 1;
    char name[128];
    std::snprintf(name, sizeof name, "vlmr-launcher-%016llx",
                  instance_hash(folder.c_str(), plat_conv().names_ignore_case));
    if (plat_instance_claim(name)) return 1;
    std::string ignored;
    if (plat_get_env("VLMR_LAUNCHER_RESTARTED", &ignored)) {
        // The launcher before this one is ending: its name comes free within moments.
        for (int waited = 0; waited < 10000; waited += 50) {
            SDL_Delay(50);
            if (plat_instance_claim(name)) return 1;
        }
    }
    plat_instance_signal(name, WINDOW_TITLE);
    return 0;
}

int rom_icon(const char *path, uint32_t *pixels) {
    FILE *f = plat_fopen(path, "rb");
    if (!f) return 0;
    unsigned char header[108], block[576];
    bool ok = std::fread(header, 1, sizeof header, f) == sizeof header;
    uint32_t at = ok ? header[104] | header[105] << 8 | header[106] << 16 |
                           static_cast<uint32_t>(header[107]) << 24
                     : 0;
    ok = ok && at != 0 && at <= 0x7fffffff && std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
         std::fread(block, 1, sizeof block, f) == sizeof block;
    std::fclose(f);
    if (!ok) return 0;
    uint32_t palette[16];
    for (int i = 0; i < 16; ++i) {
        unsigned c = block[544 + 2 * i] | block[545 + 2 * i] << 8;
        auto channel = [](unsigned v) { return (v << 3) | (v >> 2); };
        uint32_t r = channel(c & 31), g = channel((c >> 5) & 31), b = channel((c >> 10) & 31);
        palette[i] = (i == 0 ? 0u : 0xff000000u) | r << 16 | g << 8 | b;
    }
    // 4 x 4 tiles of 8 x 8 pixels, two pixels a byte (the low nibble on the left), doubled.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            int ix = x / 2, iy = y / 2;
            int tile = (iy / 8) * 4 + ix / 8;
            unsigned char byte = block[32 + tile * 32 + (iy % 8) * 4 + (ix % 8) / 2];
            pixels[y * 64 + x] = palette[(ix % 2) ? byte >> 4 : byte & 15];
        }
    return 1;
}

void window_icon() {
    static uint32_t pixels[64 * 64];
    if (!rom_icon("data/vlmr.nds", pixels)) {
        // Windows shows the program file's own icon; elsewhere the window has none of its own.
        if (!plat_conv().program_icon) window_icon_emblem();
        return;
    }
    SDL_Surface *icon =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels, 64, 64, 32, 64 * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(g_win, icon);
    SDL_FreeSurface(icon);
}

int size_fit_in(int requested, int usable_w, int usable_h) {
    // The window may cover at most 85 % of the usable width and 92 % of its height.
    for (int p : {150, 125, 100})
        if ((requested == 0 || p <= requested) && p * 1100 <= usable_w * 85 &&
            p * 674 <= usable_h * 92)
            return p;
    return 100;
}

// How much bigger the desktop draws programs than at 96 DPI, in SDL's window units (percent):
// 100 % of the size setting is then as big as other programs (main thread).
static int g_desktop_scale = 100;

int size_scaled(int units, int scale) {
    return static_cast<int>(int64_t(units) * scale / 100);
}

int size_unscaled(int pixels, int scale) {
    return scale > 0 ? static_cast<int>(int64_t(pixels) * 100 / scale) : pixels;
}

// The usable area of a display, in the window's units.
static int usable_bounds(int display, SDL_Rect *usable) {
    return display >= 0 && SDL_GetDisplayUsableBounds(display, usable) == 0;
}

int size_fit(int requested) {
    int display = g_win ? SDL_GetWindowDisplayIndex(g_win) : 0;
    SDL_Rect usable;
    if (!usable_bounds(display, &usable)) return requested ? requested : 100;
    return size_fit_in(requested, size_unscaled(usable.w, g_desktop_scale),
                       size_unscaled(usable.h, g_desktop_scale));
}

void size_window(int requested, int scale, int usable_w, int usable_h, int frame_w, int frame_h,
                 int *w, int *h) {
    // Laid out at the desktop's 100 %, then made as many pixels as its scale asks.
    int room_w = size_unscaled(usable_w, scale), room_h = size_unscaled(usable_h, scale);
    int p = size_fit_in(requested, room_w, room_h);
    *w = 11 * p, *h = p * 674 / 100;
    size_cap(w, h, room_w, room_h, size_unscaled(frame_w, scale), size_unscaled(frame_h, scale));
    *w = size_scaled(*w, scale), *h = size_scaled(*h, scale);
}

int size_next(int current, int largest) {
    return current >= largest ? 100 : current == 100 ? 125 : 150;
}

int size_prev(int current, int largest) {
    if (current > largest) return largest;
    return current <= 100 ? largest : current == 125 ? 100 : 125;
}

void size_cap(int *w, int *h, int usable_w, int usable_h, int frame_w, int frame_h) {
    int room_w = usable_w - frame_w, room_h = usable_h - frame_h;
    if (*w <= room_w && *h <= room_h) return;
    // The largest window of the layout's shape that the room holds.
    int cw = std::min(room_w, room_h * 1100 / 674);
    *w = std::max(cw, MIN_WINDOW_W);
    *h = std::max(cw * 674 / 1100, MIN_WINDOW_H);
}

// The window's frame in the window's own units. SDL 2.26 tells it in pixels on Windows, where
// the window counts in points; nothing (0) where the system can't tell yet.
static void window_frame(int *frame_w, int *frame_h) {
    int top = 0, left = 0, bottom = 0, right = 0, w = 0, h = 0, pw = 0, ph = 0;
    *frame_w = *frame_h = 0;
    if (SDL_GetWindowBordersSize(g_win, &top, &left, &bottom, &right) != 0) return;
    SDL_GetWindowSize(g_win, &w, &h);
    SDL_GetWindowSizeInPixels(g_win, &pw, &ph);
    if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return;
    *frame_w = (left + right) * w / pw;
    *frame_h = (top + bottom) * h / ph;
}

// The size setting's window, frame included, within the usable area of the window's display.
static void size_wanted(int *w, int *h) {
    SDL_Rect usable;
    if (!usable_bounds(SDL_GetWindowDisplayIndex(g_win), &usable)) {
        int p = g_size ? g_size : 100;
        *w = size_scaled(11 * p, g_desktop_scale), *h = size_scaled(p * 674 / 100, g_desktop_scale);
        return;
    }
    int frame_w, frame_h;
    window_frame(&frame_w, &frame_h);
    size_window(g_size, g_desktop_scale, usable.w, usable.h, frame_w, frame_h, w, h);
}

static bool size_fixed_by_system() {
    Uint32 flags = SDL_GetWindowFlags(g_win);
    return flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED);
}

void size_apply() {
    if (size_fixed_by_system()) return;
    int w, h, before_w = 0, before_h = 0;
    size_wanted(&w, &h);
    SDL_GetWindowSize(g_win, &before_w, &before_h);
    SDL_SetWindowSize(g_win, w, h);
    if (plat_window_placed_by_system(g_win)) {
        // No program moves its window here, and a window that grows in place may cross the
        // output's edge: shown anew, it is placed anew, whole.
        bool grew = w > before_w || h > before_h;
        if (grew && (SDL_GetWindowFlags(g_win) & SDL_WINDOW_SHOWN)) {
            SDL_HideWindow(g_win);
            SDL_ShowWindow(g_win);
        }
        return;
    }
    int display = SDL_GetWindowDisplayIndex(g_win);
    if (display < 0) display = 0;
    SDL_SetWindowPosition(g_win, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

void size_refit() {
    if (size_fixed_by_system()) return;
    int w, h, now_w, now_h;
    size_wanted(&w, &h);
    SDL_GetWindowSize(g_win, &now_w, &now_h);
    if (now_w > w || now_h > h) SDL_SetWindowSize(g_win, w, h);
}

static int read_launcher_size() {
    char *raw = nullptr;
    ini_load("launcher.ini", &raw);
    ini_text text(raw);
    char value[16];
    if (!ini_get(text.get(), "size", value, sizeof value)) return 0;
    int size = std::atoi(value);
    return size == 100 || size == 125 || size == 150 ? size : 0;
}

// What the screen shows besides the model: a change in any of it is worth a new frame (the
// file dialog's coming and going too: the trace follows it).
struct screen_state {
    int mx, my, options, keys, lang_menu, cap, cap_slot, keys_top, lang, classic, fullscreen,
        volume, size, focus, picker;
    bool operator==(const screen_state &) const = default;
};

static screen_state current_screen() {
    return {g_mx,         g_my,       g_options,  g_keys,  g_lang_menu,
            g_cap,        g_cap_slot, g_keys_top, g_lang,  g_classic,
            g_fullscreen, g_volume,   g_size,     g_focus, g_picker_open};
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
    SDL_LockMutex(g_m.lock);
    f.model = g_m;
    SDL_UnlockMutex(g_m.lock);
    f.model.lock = nullptr;
    f.screen = current_screen();
    // a pointer that moved without changing anything it points at draws the same frame
    if (!hover_would_change(g_mx, g_my)) f.screen.mx = g_drawn_mx, f.screen.my = g_drawn_my;
    return f;
}

static bool same_frame(const frame_snapshot &a, const frame_snapshot &b) {
    return std::memcmp(&a.model, &b.model, sizeof a.model) == 0 && a.screen == b.screen;
}

// Nothing can change on screen without an event or a change of the model: no drag or
// capture under way. An open file dialog changes nothing until it answers.
static bool still() {
    return !g_drag_volume && g_cap < 0;
}

static void raise_when_asked() {
    if (!plat_instance_poll()) return;
    SDL_RestoreWindow(g_win);
    SDL_RaiseWindow(g_win);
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

// Benchmarks: draw this many frames one after another, say how long they took and end.
static int g_flat_out = 0;

// A controller plugged in before is announced by an event, as one plugged in later.
static void open_controllers() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "launcher: controllers: %s\n", SDL_GetError());
}

// SDL's sizes and mouse positions count in the window's points, the screen is laid out in the
// renderer's pixels: the same where the display has no scale, 1.5 times as many at 150 %
// on Windows.
void window_to_pixels(SDL_Event *e, int points_w, int points_h, int pixels_w, int pixels_h) {
    if (points_w <= 0 || points_h <= 0 || (points_w == pixels_w && points_h == pixels_h)) return;
    auto x = [&](Sint32 v) { return static_cast<Sint32>(int64_t(v) * pixels_w / points_w); };
    auto y = [&](Sint32 v) { return static_cast<Sint32>(int64_t(v) * pixels_h / points_h); };
    if (e->type == SDL_MOUSEMOTION) {
        e->motion.x = x(e->motion.x), e->motion.y = y(e->motion.y);
        e->motion.xrel = x(e->motion.xrel), e->motion.yrel = y(e->motion.yrel);
    } else if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) {
        e->button.x = x(e->button.x), e->button.y = y(e->button.y);
    }
}

int window_points_stale(int w, int h, int pw, int ph, int dpi, int *points_w, int *points_h) {
    if (dpi <= 0 || w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return 0;
    *points_w = static_cast<int>((int64_t(pw) * 96 + dpi / 2) / dpi);
    *points_h = static_cast<int>((int64_t(ph) * 96 + dpi / 2) / dpi);
    return std::abs(*points_w - w) > 1 || std::abs(*points_h - h) > 1;
}

// The DPI the window was last counted at (0: not known, or the window counts in pixels).
static int g_window_dpi = 0;

// A new size, maybe at a new scale (WM_DPICHANGED: another display, or the player changed it).
static void window_resized() {
    int dpi = plat_window_dpi(g_win);
    int w = 0, h = 0, pw = 0, ph = 0, points_w, points_h;
    SDL_GetWindowSize(g_win, &w, &h);
    SDL_GetWindowSizeInPixels(g_win, &pw, &ph);
    // SDL 2.26 counts the pixels WM_DPICHANGED gave in the old scale's points until the window
    // moves again; told its size in points once more, it counts them anew.
    if (!size_fixed_by_system() && window_points_stale(w, h, pw, ph, dpi, &points_w, &points_h))
        SDL_SetWindowSize(g_win, points_w, points_h);
    // Its points kept, the window may no longer fit the display's usable area in points.
    if (g_window_dpi && dpi != g_window_dpi) size_refit();
    g_window_dpi = dpi;
}

void window_event(SDL_Event *e) {
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
        return size_refit();
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        return window_resized();
    if (e->type != SDL_MOUSEMOTION && e->type != SDL_MOUSEBUTTONDOWN &&
        e->type != SDL_MOUSEBUTTONUP)
        return;
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(g_win, &w, &h);
    if (SDL_GetRendererOutputSize(g_ren, &pw, &ph) == 0) window_to_pixels(e, w, h, pw, ph);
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
            handle_event(e, &running);
        }
        work_wake_hold(false);
        if (plat_display_lost(g_win)) {
            std::fprintf(stderr, "launcher: the display is gone\n");
            break;
        }
        if (!demo) work_poll();
        picker_poll();
        bool held = input_tick(SDL_GetTicks64()) != 0;
        raise_when_asked();
        frame_snapshot now = snapshot();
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
        int w = 1100, h = 674;
        if (SDL_GetRendererOutputSize(g_ren, &w, &h) != 0) w = 1100, h = 674;
        draw(w, h);
        g_drawn_mx = g_mx, g_drawn_my = g_my;
        if (shot && frame_no == 2) {
            if (ui_save_png(shot, w, h)) break;
            std::fprintf(stderr, "launcher: can't save %s\n", shot);
            std::exit(1);
        }
        if (!shot || frame_no == 1) SDL_RenderPresent(g_ren);
        trace_shown(now.model, w, h);
        drawn_at = SDL_GetTicks64();
        if (g_flat_out > 0 && frame_no >= g_flat_out) {
            std::fprintf(stderr, "launcher: %d frames in %.1f ms\n", g_flat_out,
                         static_cast<double>(SDL_GetPerformanceCounter() - flat_out_start) *
                             1000.0 / static_cast<double>(SDL_GetPerformanceFrequency()));
            break;
        }
        if (frame_no == 1) open_controllers();
        Uint64 spent = SDL_GetTicks64() - t0;
        if (spent <= 14 && g_flat_out <= 0) SDL_Delay(static_cast<Uint32>(15 - spent));
        if (!running) break;
        last = now;
        last.screen.mx = g_drawn_mx, last.screen.my = g_drawn_my;
        have_last = true;
    }
    plat_picker_close();
    work_stop();
    SDL_Quit();
    return 0;
}

// The screenshot's software renderer. SDL 2.26 sizes a window's own surface in points: where
// the display's scale makes more pixels of them, the screen is drawn into a surface of the
// window's pixels instead, so that the picture is what the window would show.
static SDL_Renderer *shot_renderer() {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(g_win, &w, &h);
    SDL_GetWindowSizeInPixels(g_win, &pw, &ph);
    if (pw == w && ph == h) return SDL_CreateRenderer(g_win, -1, SDL_RENDERER_SOFTWARE);
    SDL_Surface *own = SDL_GetWindowSurface(g_win);
    Uint32 format = own ? own->format->format : Uint32(SDL_PIXELFORMAT_RGB888);
    // Kept for the launcher's life, as the window's own surface would be.
    SDL_Surface *pixels = SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 32, format);
    return pixels ? SDL_CreateSoftwareRenderer(pixels) : nullptr;
}

// The size the window is made at: the size setting's, fitted to the first display. A window
// made at its size from the start is placed whole where the system places it on its own
// (Wayland takes the first size a window shows and lets no program move it).
static void first_size(bool shot, int *w, int *h) {
    *w = 1100, *h = 674;
    SDL_Rect usable;
    if (shot || !usable_bounds(0, &usable)) return;
    size_window(g_size, 100, usable.w, usable.h, 0, 0, w, h);
}

static SDL_Window *make_window(bool shot) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    int w, h;
    first_size(shot, &w, &h);
    return SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                            flags);
}

static bool open_window(bool shot) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // Shown only once it can draw: the renderer and the size come first, unseen.
    g_size = read_launcher_size();
    g_win = make_window(shot);
    if (!g_win) {
        std::fprintf(stderr, "launcher: window: %s\n", SDL_GetError());
        return false;
    }
    g_desktop_scale = plat_desktop_scale(g_win);
    SDL_SetWindowMinimumSize(g_win, size_scaled(MIN_WINDOW_W, g_desktop_scale),
                             size_scaled(MIN_WINDOW_H, g_desktop_scale));
    window_icon();
    if (shot) {
        g_ren = shot_renderer();
    } else {
        g_ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!g_ren) g_ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_SOFTWARE);
        // After the renderer: an OpenGL renderer makes the window again where it was first
        // placed, which would undo both the size and the centring.
        size_apply();
    }
    if (!g_ren) {
        std::fprintf(stderr, "launcher: renderer: %s\n", SDL_GetError());
        return false;
    }
    if (!ui_init(g_ren)) {
        std::fprintf(stderr,
                     "launcher: can't draw (fonts/Marcellus.ttf and fonts/Nunito.ttf needed)\n");
        g_start_failure = "start_no_fonts";
        return false;
    }
    // Only now: making the renderer may make the window again, with another id.
    plat_picker_window(g_win);
    if (!shot) SDL_ShowWindow(g_win);
    return true;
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

// Hints that only Windows reads, before SDL starts. The window counts in points and SDL makes
// it as many pixels as the display's scale asks (1650 x 1011 for 1100 x 674 at 150 %),
// following the scale from display to display; the screen is drawn at its pixel size, so text
// stays sharp. Its icon is the .exe's first one (platform/win32/vlmr-launcher.rc) until the ROM's
// banner takes over, loaded by number: a path-based lookup would fail in deep folders.
void window_windows_hints() {
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
    SDL_SetHint(SDL_HINT_WINDOWS_INTRESOURCE_ICON, "1");
    SDL_SetHint(SDL_HINT_WINDOWS_INTRESOURCE_ICON_SMALL, "1");
}

int launcher_main(int argc, char **argv) {
    plat_std_streams_ready();
    SDL_SetMainReady();
    launcher_options o;
    std::string out, err;
    int parsed = launcher_parse_args(argc, argv, &o, &out, &err);
    if (parsed >= 0) {
        plat_console_attach();
        std::fputs(parsed == 0 ? out.c_str() : err.c_str(), parsed == 0 ? stdout : stderr);
        return parsed;
    }
    if (o.headless) {
        plat_console_attach();
        return headless();
    }
    std::string rom = absolute(o.rom);
    int folder = to_own_folder(rom.c_str());
    if (folder == 2) return 0;
    if (folder == 0) {
        std::fprintf(stderr, "launcher: can't go to its own folder\n");
        return fall_back();
    }
    window_class();
    window_windows_hints();
    bool has_shot = o.has_shot;
    const std::string &shot = o.shot, &demo = o.demo;
    if (!has_shot && !single_instance()) return 0;
    // Decoding the picture takes about as long as making the window: both at once.
    screen_decode_ahead();
    // Controllers come after the first frame (see main_loop): looking for them takes time.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "launcher: SDL: %s\n", SDL_GetError());
        return fall_back();
    }
    if (!has_shot && !window_can_show()) {
        std::fprintf(stderr, "launcher: no display to show a window on\n");
        SDL_Quit();
        return fall_back();
    }
    settings_read();
    tr_set_language(g_lang);
    g_m.lock = SDL_CreateMutex();
    bool has_demo = o.has_demo;
    work_wake_init();
    plat_instance_watch(work_wake);
    plat_picker_watch(work_wake);
    std::string frames;
    if (plat_get_env("VLMR_LAUNCHER_FRAMES", &frames)) g_flat_out = std::atoi(frames.c_str());
    trace_open();
    if (!open_window(has_shot)) return fall_back();
    if (has_demo) {
        g_demo = 1;
        demo_apply(demo.c_str());
    } else {
        work_init(NOTES_LANG[g_lang]);
        // the first run takes in a ROM handed over on the command line, as a drop would
        if (rom.empty() || !rom_offered(rom.c_str())) work_start();
        if (g_settings_unreadable) post_error(tr("err_settings_read"));
    }
    return main_loop(has_demo, has_shot ? shot.c_str() : nullptr);
}
