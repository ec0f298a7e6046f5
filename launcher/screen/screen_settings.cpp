// The settings the screen shows (settings.ini's mode, display, volume and language, and
// launcher.ini's size), and the options' actions that change them and save them.
#include "screen/screen.h"

#include "core/ini.h"
#include "core/text.h"
#include "platform.h"
#include "ui/ui.h"
#include "uitext.h"
#include "work/work.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static screen_settings g_shown;
const screen_settings &g_settings = g_shown;

// The language a key names; 1 (English) for another value, 0 when the key isn't set.
static int language_number(const char *text, const char *key) {
    char value[64];
    if (!ini_get(text, key, value, sizeof value)) return 0;
    for (int i = 1; i <= 5; ++i)
        if (std::strcmp(value, LANG_NAMES[i]) == 0) return i;
    return 1;
}

// Leaves size alone, which settings_read_size takes from launcher.ini. Called again, it brings the
// other fields back to what the file holds.
void settings_read() {
    char *raw = nullptr;
    g_shown.unreadable = ini_load("settings.ini", &raw) == -1;
    ini_text text(raw);
    const char *t = text.get();
    const int menu = language_number(t, "menu_language"), chosen = language_number(t, "language");
    // A language other than English wins, menu_language first: if that is English and language
    // names number 3, the result is 3.
    g_shown.lang = menu > 1 ? menu : chosen > 1 ? chosen : 1;
    // Until the player chooses, the launcher speaks the desktop's language; nothing is written.
    if (!menu && !chosen) g_shown.lang = tr_language_of_locale(plat_ui_language().c_str());
    char value[64];
    // Without a mode this is 0; any value but "enhanced" counts as classic.
    g_shown.classic =
        ini_get(t, "mode", value, sizeof value) && std::strcmp(value, "enhanced") != 0;
    g_shown.fullscreen = ini_get(t, "fullscreen", value, sizeof value) && std::atoi(value) != 0;
    g_shown.volume = 100;
    if (ini_get(t, "volume", value, sizeof value)) {
        int v = std::atoi(value);
        // As unsigned, a negative number is huge: -5 becomes 100, not 0.
        g_shown.volume = static_cast<unsigned>(v) > 100 ? 100 : v;
    }
}

void settings_read_size() {
    char *raw = nullptr;
    ini_load("launcher.ini", &raw);
    ini_text text(raw);
    char value[16];
    g_shown.size = 0;
    if (!ini_get(text.get(), "size", value, sizeof value)) return;
    int size = std::atoi(value);
    // Any other number counts as 0, for which size_fit_in takes the largest size that fits.
    g_shown.size = size == 100 || size == 125 || size == 150 ? size : 0;
}

void screen_set_settings(const screen_settings &s) {
    g_shown = s;
}

// On 0 the failure is already on the install line, so callers needn't report it.
int settings_set(const char *key, const char *value) {
    if (settings_update("settings.ini", key, value)) return 1;
    screen_post_error_key("err_settings");
    return 0;
}

// lang must be 1 to 5: it indexes LANG_NAMES unchecked. The new language shows even if saving
// fails. Both keys are written so that settings_read can't prefer an older one.
void settings_choose_language(int lang) {
    g_shown.lang = lang;
    tr_set_language(lang);
    if (g_open.keys) ui_lang_load(lang);
    settings_set("language", LANG_NAMES[lang]);
    settings_set("menu_language", LANG_NAMES[lang]);
    work_news_language(NOTES_LANG[lang]);
}

void settings_mode(bool classic) {
    if (settings_set("mode", classic ? "classic" : "enhanced")) g_shown.classic = classic;
    work_settings_changed();
}

void settings_toggle_fullscreen() {
    if (settings_set("fullscreen", g_shown.fullscreen ? "0" : "1"))
        g_shown.fullscreen = !g_shown.fullscreen;
}

void settings_reset() {
    // The chain stops at the first failed write, perhaps with earlier keys already changed;
    // settings_read then shows what the file holds.
    if (settings_set("mode", "enhanced") && settings_set("fullscreen", "0") &&
        settings_set("volume", "100"))
        g_shown.classic = 0, g_shown.fullscreen = 0, g_shown.volume = 100;
    settings_read();
    work_settings_changed();
}

// Changes the record only; settings_volume_save writes it. With ox 0 and scale 2, x 1850 is 925 in
// the layout, 85 along the track: volume 50.
int settings_volume_from_mouse(int x) {
    float u = (static_cast<float>(x) - g_window.ox) / g_window.scale;
    int v = static_cast<int>((u - VOLUME_TRACK_X) / VOLUME_TRACK_W * 100 + 0.5f);
    g_shown.volume = v < 0 ? 0 : v > 100 ? 100 : v;
    return g_shown.volume;
}

void settings_volume_save() {
    char value[8];
    std::snprintf(value, sizeof value, "%d", g_shown.volume);
    // After a failed write, the slider goes back to the file's volume.
    if (!settings_set("volume", value)) settings_read();
}

void settings_volume_step(int step) {
    int volume = g_shown.volume + 5 * step;
    g_shown.volume = volume < 0 ? 0 : volume > 100 ? 100 : volume;
    settings_volume_save();
}
