// Made-up models that show every screen of the launcher without a worker.
#include "app/app.h"
#include "core/text.h"
#include "screen/screen.h"
#include "work/work.h"

#include <cstdio>
#include <cstring>
#include <string_view>

// Everything done, three news items titled from the local notes where they exist.
static void base_state(launcher_model &m) {
    lstate &s = m.state;
    s = lstate{};
    s.updates_supported = s.online = s.update_check = s.pack_wanted = 1;
    s.game_built = s.pack_installed = 1;
    s.update_run = s.build_run = s.pack_run = RUN_DONE;
    std::strcpy(s.local_version, "v3.2");
    std::strcpy(s.remote_version, "v3.2");
    std::strcpy(m.pack_label, "hd-pack-2");
    static constexpr news_item BUILT_IN[3] = {
        {"v3.2", "2026-11-22", "Installing and updating work again"},
        {"v3.1", "2026-11-21", "Install fixes: the build tools checked first"},
        {"v3", "2026-11-20", "The HD pack: textures and movies downloaded"},
    };
    std::memcpy(m.news, BUILT_IN, sizeof BUILT_IN);
    m.news_count = 3;
    news_item local[3] = {};
    int n = news_local("notes", NOTES_LANG[g_settings.lang], local, 3);
    for (int i = 0; i < n; ++i)
        for (news_item &item : m.news)
            if (std::strcmp(item.tag, local[i].tag) == 0)
                std::memcpy(item.title, local[i].title, sizeof item.title);
    line_set(&m.download, tr("dl_done"), "", 1, LINE_DONE);
    line_set(&m.install, tr("st_ready"), "v3.2 \xC2\xB7 hd-pack-2", 1, LINE_DONE);
}

const char *const DEMO_PRESETS[17] = {"base",          "download",     "build",
                                      "failed",        "options",      "options-classic",
                                      "options-focus", "options-back", "options-back-sure",
                                      "build-failed",  "keys",         "keys-pad",
                                      "keys-wait",     "language",     "rom",
                                      "no-picker",     "closing"};

int demo_known(std::string_view preset) {
    if (preset.empty()) return 1;
    for (const char *known : DEMO_PRESETS)
        if (preset == known) return 1;
    return 0;
}

// The made-up model of a preset, on the model as it stands.
static void demo_model(std::string_view v, launcher_model &m) {
    bool french = g_settings.lang == 2;
    base_state(m);
    lstate &s = m.state;
    char text[200];
    if (v == "download" || v.starts_with("options")) {
        s.pack_installed = 0;
        s.pack_run = RUN_RUNNING;
        std::snprintf(text, sizeof text, tr("dl_pack"), 2, 3);
        line_set(&m.download, text,
                 french ? "610 Mo / 1,4 Go \xC2\xB7 8 Mo/s \xC2\xB7 1 min 40"
                        : "610 MB / 1.4 GB \xC2\xB7 8 MB/s \xC2\xB7 1 min 40",
                 0.44f, LINE_PLAIN);
        line_set(&m.install, tr("dl_waiting"), "", 0, LINE_PLAIN);
    }
    if (v == "build" || v == "closing") {
        std::strcpy(s.remote_version, "v3.3");
        s.update_run = RUN_DONE;
        s.build_run = RUN_RUNNING;
        std::snprintf(m.download.text, sizeof m.download.text, tr("dl_update"), "v3.3");
        std::snprintf(m.download.right, sizeof m.download.right, "%s", french ? "12 Mo" : "12 MB");
        std::snprintf(text, sizeof text, tr("in_build"),
                      tr("Compiling (the first time takes a while; later builds only redo what "
                         "changed)"));
        line_set(&m.install, text, "38%", 0.38f, LINE_PLAIN);
    }
    if (v == "failed") {
        s.pack_installed = 0;
        s.pack_run = RUN_FAILED;
        std::snprintf(text, sizeof text, tr("err_download"), tr("err_github"));
        line_set(&m.download, text, "", 0.44f, LINE_FAILED);
        line_set(&m.install, tr("dl_waiting"), "", 0, LINE_PLAIN);
    }
    // Updated to v3.3 with v3.2 kept: the options offer the way back, and ask before it.
    if (v.starts_with("options-back") || v == "build-failed") {
        std::strcpy(s.local_version, "v3.3");
        std::strcpy(s.remote_version, "v3.3");
        std::strcpy(s.backup_version, "v3.2");
    }
    // A build of an update failed, the ROM in: the gold button tries again, the line goes back.
    if (v == "build-failed") {
        s.update_run = RUN_DONE;
        s.build_run = RUN_FAILED;
        s.pack_run = RUN_IDLE;
        s.update_waiting = s.rom_needed = s.rom_in = 1;
        s.game_built = 0;
        std::snprintf(text, sizeof text, tr("dl_update"), "v3.3");
        line_set(&m.download, text, french ? "12 Mo" : "12 MB", 1, LINE_DONE);
        std::snprintf(text, sizeof text, tr("err_build_go_back"), "BUILD FAILED: no compiler",
                      "v3.2");
        line_set(&m.install, text, "", 0.38f, LINE_FAILED);
    }
    // the build under way when the window is closed
    if (v == "closing") m.busy = 1;
    if (v == "rom" || v == "no-picker") {
        s.rom_needed = 1;
        s.build_run = s.pack_run = RUN_IDLE;
        s.game_built = s.pack_installed = 0;
        line_set(&m.download, tr("dl_waiting"), "", 0, LINE_PLAIN);
        line_set(&m.install, tr("st_rom_drop"), "", 0, LINE_PLAIN);
    }
    // No file window on this desktop: the longest reason a first start can meet.
    if (v == "no-picker") line_set(&m.install, tr("err_picker"), "", 0, LINE_FAILED);
}

// What a preset opens on the screen besides its model.
static void demo_screen(std::string_view v) {
    if (v.starts_with("options")) screen_set_options(1);
    if (v == "options-classic") {
        screen_settings shown = g_settings;
        shown.classic = 1;
        screen_set_settings(shown);
    }
    // As a keyboard or controller player sees it: the focus ring on the volume slider.
    if (v == "options-focus") screen_set_focus(ACT_VOLUME);
    if (v.starts_with("keys")) {
        screen_set_options(1);
        keys_open(v == "keys-pad" ? 2 : 1);
    }
    if (v == "options-back-sure") screen_set_go_back_sure(1);
    if (v == "keys-wait") {
        screen_set_capture(28, 0);
        screen_set_keys_top(20);
    }
    if (v == "language") screen_set_lang_menu(1);
    // the build under way when the window is closed
    if (v == "closing") screen_set_ask_close(1);
}

void demo_apply(const char *preset) {
    std::string_view v = preset ? preset : "";
    launcher_model m;
    work_model_copy(&m);
    demo_model(v, m);
    work_model_show(m);
    demo_screen(v);
}
