// What every button does: the actions behind the screen's ids.
#include "controls.h"
#include "core/text.h"
#include "platform.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "ui/ui.h"
#include "uitext.h"
#include "work/work.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef VLMR_PROJECT_PAGE
#define VLMR_PROJECT_PAGE "https://github.com/velmora-ravere/velmora-ravere"
#endif
#ifndef VLMR_COMMUNITY_URL
#define VLMR_COMMUNITY_URL "https://discord.gg/velmora"
#endif

// A link or folder nothing here could open is said on the install line, not only in the log.
static void open_link(const char *url, const char *shown) {
    if (plat_can_open_links() && SDL_OpenURL(url) == 0) return;
    plat_log("launcher: can't open %s\n", url);
    screen_post_error_key("err_open", shown);
}

// Folders hold the project's paths whole: a URL cut short opens another folder, or none.
static void open_folder(const std::string &folder) {
    // The platform layer gives the URL as its shell takes it (forward slashes, escapes).
    std::string url = plat_folder_url(folder.c_str());
    if (url.size() > 2047) {
        // never half an escape ("%2" would make the whole URL invalid), nor half a letter
        size_t escape = url.rfind('%', 2046);
        size_t cut = escape != std::string::npos && escape + 3 > 2047 ? escape : 2047;
        while (cut > 0 && (static_cast<unsigned char>(url[cut]) & 0xC0) == 0x80) --cut;
        url.resize(cut);
    }
    open_link(url.c_str(), folder.c_str());
}

// The bindings from controls.ini; a line of the player's that can't be read is said once, on
// the install line (the file keeps it as it is).
static void controls_reload() {
    controls_load();
    int line = 0;
    char text[80], message[200];
    if (!controls_take_unread(&line, text, sizeof text)) return;
    std::snprintf(message, sizeof message, tr("err_controls_line"), line, text);
    screen_post_error(message);
}

void keys_open(int page) {
    screen_set_keys_top(0);
    screen_end_capture();
    screen_set_keys(page);
    controls_reload();
    ui_lang_load(g_settings.lang);
    screen_open_first_pad();
    controls_pad_detect(g_open.pad);
}

void keys_done(int result) {
    screen_end_capture();
    if (result != 1) return;
    if (!keys_save()) {
        screen_post_error_key("err_keys");
        controls_reload();
    }
}

void keys_scroll(int delta) {
    int top = g_open.keys_top + delta;
    const int last_top = CTL_COUNT - KEYS_ROWS_SHOWN;
    screen_set_keys_top(top < 0 ? 0 : top > last_top ? last_top : top);
}

static void play() {
    if (start_game()) {
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return;
    }
    screen_post_error_key("err_play", plat_error_text(plat_last_error()).c_str());
}

// Each page resets its own bindings: the keyboard's keys, or the controller's buttons.
static void keys_reset() {
    if (g_open.keys == 2)
        controls_defaults_pad();
    else
        controls_defaults_keys();
    screen_end_capture();
    if (!keys_save()) {
        screen_post_error_key("err_keys");
        controls_reload();
    }
}

// The project's folder, above this game folder, with its separator at the end; "" when the
// game folder is a root.
static std::string project_folder() {
    std::string here;
    if (!plat_get_cwd(&here)) return "";
    const char sep = plat_conv().dir_sep;
    while (here.size() > 1 && here.back() == sep) here.pop_back();
    size_t cut = here.find_last_of(sep);
    if (cut == std::string::npos || cut == 0) return "";
    return here.substr(0, cut + 1);
}

// The game folder, which holds the launcher and its log, with its separator at the end.
static std::string game_folder() {
    std::string here;
    if (!plat_get_cwd(&here)) return "";
    const char sep = plat_conv().dir_sep;
    return here.ends_with(sep) ? here : here + sep;
}

// The project's rom folder, where a ROM is expected.
static std::string rom_folder() {
    std::string project = project_folder();
    return project.empty() ? "" : project + "rom";
}

// While the player looks for an open dialog, the install line says there is one; the line it
// covered comes back when the dialog ends (main thread).
static progress_line g_line_under_note;
static int g_picker_noted = 0;
static Uint64 g_picker_since = 0;
// A dialog the player was told about and still asks for after this long from its opening may
// never have shown: the next ask gives it up and the system's other ways are tried.
static constexpr Uint64 PICKER_PATIENCE_MS = 3000;

static void picker_note_show() {
    work_post_install(
        [](progress_line *line, const void *) {
            if (!g_picker_noted) g_line_under_note = *line;
            std::snprintf(line->text, sizeof line->text, "%.199s", tr("picker_open"));
            line->mark = LINE_PLAIN;
        },
        nullptr);
    g_picker_noted = 1;
}

static void picker_note_clear() {
    if (!g_picker_noted) return;
    g_picker_noted = 0;
    work_post_install(
        [](progress_line *line, const void *) {
            // a run may have written the line since: its text stays
            if (std::strcmp(line->text, tr("picker_open")) == 0) *line = g_line_under_note;
        },
        nullptr);
}

void screen_picker_sought(int by_escape) {
    if (!g_open.picker) return;
    // the dialog may have gone behind the window: the player is looking for it
    if (!by_escape && plat_picker_raise()) return;
    if (g_picker_noted && SDL_GetTicks64() - g_picker_since >= PICKER_PATIENCE_MS &&
        plat_picker_give_up())
        return picker_note_clear();
    picker_note_show();
}

static void open_picker() {
    if (g_open.picker) return screen_picker_sought(0);
    if (plat_picker_open(tr("rom_title"), "Nintendo DS ROM (*.nds, *.zip)", rom_folder().c_str())) {
        screen_set_picker(1);
        g_picker_since = SDL_GetTicks64();
    } else {
        screen_post_error_key("err_picker");
    }
}

void screen_picker_poll() {
    if (!g_open.picker) return;
    std::string path;
    int r = plat_picker_poll(&path);
    if (r == 0) return;
    screen_set_picker(0);
    picker_note_clear();
    if (r == -2) screen_post_error_key("err_picker");
    if (r != 1) return;
    if (rom_kind_ok(path.c_str()))
        work_set_rom(path.c_str());
    else
        screen_post_error_key("rom_bad");
}

static void settings_action(int id) {
    switch (id) {
        case ACT_CLASSIC:
            settings_mode(true);
            break;
        case ACT_RAVERE:
            settings_mode(false);
            break;
        case ACT_WINDOW_MODE:
            settings_toggle_fullscreen();
            break;
        case ACT_VOLUME:
            screen_set_drag_volume(1);
            break;
        case ACT_OPTIONS_RESET:
            settings_reset();
            break;
        case ACT_SIZE:
            size_step(1);
            break;
        case ACT_MENU_ENTRY:
            if (!menu_entry_toggle()) screen_post_error_key("err_menu");
            break;
        case ACT_GO_BACK:
            screen_set_go_back_sure(1);
            break;
        case ACT_GO_BACK_YES:
            // Said yes: the options close so that the way back shows on the progress lines.
            screen_set_go_back_sure(0);
            if (!g_open.demo && work_go_back()) screen_set_options(0);
            break;
        case ACT_GO_BACK_NO:
            screen_set_go_back_sure(0);
            break;
        case ACT_GO_BACK_LINE:
            screen_set_keys(0);
            screen_set_options(1);
            screen_set_go_back_sure(1);
            break;
    }
}

static void quit_now() {
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

void screen_action(int id) {
    // the close question takes only its own answers
    if (g_open.ask_close) {
        if (id == ACT_CLOSE_YES) quit_now();
        if (id == ACT_CLOSE_YES || id == ACT_CLOSE_NO) screen_set_ask_close(0);
        return;
    }
    if (id == ACT_LANG) {
        screen_set_lang_menu(!g_open.lang_menu);
        return;
    }
    if (g_open.lang_menu) {
        screen_set_lang_menu(0);
        if (id < ACT_LANG_FIRST || id > ACT_LANG_LAST) return;
    }
    if (id >= ACT_LANG_FIRST && id <= ACT_LANG_LAST)
        return settings_choose_language(id - ACT_LANG_FIRST + 1);
    if (screen_is_cell(id)) {
        screen_set_capture(screen_cell_row(id), screen_cell_slot(id));
        return;
    }
    switch (id) {
        case ACT_DISCORD:
            open_link(VLMR_COMMUNITY_URL, VLMR_COMMUNITY_URL);
            break;
        case ACT_GITHUB:
            open_link(VLMR_PROJECT_PAGE, VLMR_PROJECT_PAGE);
            break;
        case ACT_FOLDER:
            // where the messages send the player: the rom folder, build/, update/
            open_folder(project_folder().empty() ? game_folder() : project_folder());
            break;
        case ACT_RELEASES:
            open_link(VLMR_PROJECT_PAGE "/releases", VLMR_PROJECT_PAGE "/releases");
            break;
        case ACT_LOG_FOLDER:
            open_folder(game_folder());
            break;
        case ACT_VERIFY:
        case ACT_RETRY:
        case ACT_RETRY_BUILD:
            // A demo shows made-up lines: a real run would write over them.
            if (!g_open.demo) work_retry();
            break;
        case ACT_OPTIONS:
            screen_set_keys(0);
            screen_set_options(!g_open.options);
            menu_entry_forget();
            break;
        case ACT_PLAY:
            play();
            break;
        case ACT_KEYS_PAD:
            keys_open(2);
            break;
        case ACT_KEYS_KEYBOARD:
            keys_open(1);
            break;
        case ACT_OPTIONS_CLOSE:
            screen_set_options(0);
            break;
        case ACT_CHOOSE_ROM:
            open_picker();
            break;
        case ACT_KEYS_CLOSE:
            screen_set_keys(0);
            break;
        case ACT_KEYS_RESET:
            keys_reset();
            break;
        default:
            settings_action(id);
            break;
    }
}

void screen_action_step(int id, int step) {
    switch (id) {
        case ACT_LANG:
            settings_choose_language((g_settings.lang - 1 + step + 5) % 5 + 1);
            break;
        case ACT_WINDOW_MODE:
            screen_action(ACT_WINDOW_MODE);
            break;
        case ACT_VOLUME:
            settings_volume_step(step);
            break;
        case ACT_SIZE:
            size_step(step);
            break;
    }
}

int screen_action_has_steps(int id) {
    return id == ACT_LANG || id == ACT_WINDOW_MODE || id == ACT_VOLUME || id == ACT_SIZE;
}

void keys_clear(int id) {
    if (!g_open.keys || !screen_is_cell(id)) return;
    int a = screen_cell_row(id), slot = screen_cell_slot(id);
    if (slot < CELL_PAD_SLOT)
        controls_set_key(a, slot, 0);
    else
        controls_set_pad(a, PAD_NONE);
    keys_done(1);
}

int screen_play_if_allowed() {
    launcher_model m;
    work_model_copy(&m);
    bool ok = lstate_can_play(&m.state) && !m.busy;
    if (ok) screen_action(ACT_PLAY);
    return ok ? 1 : 0;
}

// A file dropped on the window is taken in as if it had been chosen with CHOOSE THE ROM.
int screen_rom_offered(const char *path) {
    if (rom_kind_ok(path) && plat_exists(path) && !plat_is_dir(path)) {
        work_set_rom(path);
        return 1;
    }
    screen_post_error_key("rom_bad");
    return 0;
}

const char *screen_close_question() {
    launcher_model m;
    work_model_copy(&m);
    const lstate &s = m.state;
    const int busy = m.busy;
    if (!busy) return nullptr;
    if (s.build_run == RUN_RUNNING) return "ask_close_build";
    if (s.update_run == RUN_RUNNING) return "ask_close_update";
    if (s.pack_run == RUN_RUNNING) return "ask_close_pack";
    return nullptr;
}
