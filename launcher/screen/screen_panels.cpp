// The options panel and the keys panel, drawn in the news panel's place.
#include "controls.h"
#include "core/text.h"
#include "screen/screen.h"
#include "ui/ui.h"
#include "uitext.h"

#include <cstdio>
#include <cstring>

// One colour for the whole shape.
static void round_rect(float x, float y, float w, float h, float r, uint32_t c) {
    screen_round_rect(x, y, w, h, r, c, c);
}

// Frame, title and close mark for both panels. g_open.keys picks what stands at the right: 0 the
// options' note, 2 the controller's name or the note that none is there; 1, the keyboard page,
// leaves it blank.
static void panel_head(const char *title, int close_id) {
    screen_frame(72, 1056, 382);
    screen_text(FACE_MARCELLUS, 15, 40, 86, GOLD, title, 0, ALIGN_LEFT);
    if (!g_open.keys) {
        screen_text(FACE_NUNITO, 13, 1026, 88, MUTE, tr("options_note"), 0, ALIGN_RIGHT);
    } else if (g_open.keys == 2) {
        bool pad = g_open.pad != nullptr;
        screen_text(FACE_NUNITO, 13, 1026, 88, pad ? MUTE : NO_PAD,
                    pad ? g_ctl_pad_label : tr("keys_no_pad"), 420, ALIGN_RIGHT);
    }
    screen_text(FACE_NUNITO_BOLD, 18, 1052, 81, screen_hover(1036, 80, 32, 30) ? GOLD : INK,
                "\xC3\x97", 0, ALIGN_CENTER);
    screen_hit(1036, 80, 32, 30, close_id);
    screen_fill(22, 117, 1056, 1, HEAD_RULE);
}

// The first 88 units stay free for the little screens, which screen_options_panel draws after the
// card because its fill would cover them.
static void mode_card(float x, bool selected, const char *name, const char *help, int id) {
    round_rect(x, 132, 504, 96, 10, selected ? CARD_SELECTED_FILL : CARD_FILL);
    uint32_t border = selected                        ? GOLD
                      : screen_hover(x, 132, 504, 96) ? CARD_HOVER_BORDER
                                                      : CARD_BORDER;
    screen_round_border(x, 132, 504, 96, 10, 2, border);
    screen_text(FACE_MARCELLUS, 20, x + 88, 154, GOLD, name, 0, ALIGN_LEFT);
    screen_text(FACE_NUNITO, 13, x + 88, 186, MUTE, help, 404, ALIGN_LEFT);
    screen_hit(x, 132, 504, 96, id);
}

// The rows' pitch: 46 units, closer when a fourth row must fit above the foot's rule at 408.
static float g_pitch = 46;

// Rows fill two columns, so the integer division puts neighbours on one line: 4 and 5 both stand
// at 340 with the pitch at 46, at 328 with 40.
static float row_y(int i) {
    return 248.0f + g_pitch * static_cast<float>(i / 2);
}

static void option_row(int i, const char *label) {
    // Even rows run from 40 to 535, odd ones from 565 to 1060. The other row helpers repeat this
    // sum and must change with it.
    float e = 40.0f + 525 * (i % 2), f = row_y(i);
    screen_fill(e, f + 40, 495, 1, ROW_RULE);
    screen_text(FACE_NUNITO, 14, e, f + 10, INK, label, 0, ALIGN_LEFT);
}

static void row_value(int i, const char *value, uint32_t colour, int id) {
    float e = 40.0f + 525 * (i % 2), f = row_y(i);
    screen_text(FACE_NUNITO_BOLD, 14, e + 495, f + 10, colour, value, 0, ALIGN_RIGHT);
    screen_hit(e + 275, f, 220, 40, id);
}

// Fixed heights work here because row 1 is on the first line, at 248 whatever the pitch. At volume
// 50 the level is 85, so the knob starts at 918 and is centred on 925.
static void volume_slider() {
    float level = VOLUME_TRACK_W * static_cast<float>(g_settings.volume) / 100;
    round_rect(VOLUME_TRACK_X, 265, VOLUME_TRACK_W, 6, 3, SLIDER_TRACK);
    if (level > 0) round_rect(VOLUME_TRACK_X, 265, level, 6, 3, GOLD);
    round_rect(VOLUME_TRACK_X - 7 + level, 261, 14, 14, 7, INK);
    char number[8];
    std::snprintf(number, sizeof number, "%d", g_settings.volume);
    screen_text(FACE_NUNITO_BOLD, 13, 1060, 259, GOLD, number, 0, ALIGN_RIGHT);
    // Reaches 8 units past both ends of the track, so 0 and 100 are easy to hit;
    // settings_volume_from_mouse clamps what lies beyond.
    screen_hit(832, 253, 186, 30, ACT_VOLUME);
}

static void panel_foot(const char *hint, int reset_id) {
    screen_fill(22, 408, 1056, 1, FOOT_RULE);
    screen_text(FACE_NUNITO, 13, 40, 423, MUTE, hint, 796, ALIGN_LEFT);
    screen_button(860, 416, 200, 30, tr("reset_defaults"), reset_id, BUTTON_FILL, BUTTON_BORDER,
                  INK);
}

// A row that is a button as a whole: its label says what a press does.
static void button_row(int i, const char *label, int id) {
    float e = 40.0f + 525 * (i % 2), f = row_y(i);
    option_row(i, label);
    screen_text(FACE_NUNITO_BOLD, 14, e + 495, f + 10, screen_hover(e, f, 495, 40) ? INK : GOLD,
                "\xE2\x80\xBA", 0, ALIGN_RIGHT);
    screen_hit(e, f, 495, 40, id);
}

// The folder that holds launcher.log, for a player asked to send it.
static void log_row(int i) {
    float e = 40.0f + 525 * (i % 2), f = row_y(i);
    option_row(i, tr("log_row"));
    screen_text(FACE_NUNITO_BOLD, 14, e + 495, f + 10, screen_hover(e, f, 495, 40) ? INK : GOLD,
                "launcher.log \xE2\x80\xBA", 0, ALIGN_RIGHT);
    screen_hit(e, f, 495, 40, ACT_LOG_FOLDER);
}

// "Go back to v3.2", and once pressed the question with its two answers.
static void go_back_row(int i, const char *version) {
    char label[160];
    if (!g_open.go_back_sure) {
        // The translated text is itself the format: in every language, go_back and go_back_sure
        // must take exactly one string, the version.
        std::snprintf(label, sizeof label, tr("go_back"), version);
        return button_row(i, label, ACT_GO_BACK);
    }
    // While the question stands, no hit covers the whole row. The answers take 309 to 397 and 407
    // to 495 from the row's left, and the question gets the 299 units before them.
    float e = 40.0f + 525 * (i % 2), f = row_y(i);
    screen_fill(e, f + 40, 495, 1, ROW_RULE);
    std::snprintf(label, sizeof label, tr("go_back_sure"), version);
    screen_text(FACE_NUNITO_BOLD, 14, e, f + 10, GOLD, label, 495 - 196, ALIGN_LEFT);
    screen_button(e + 495 - 186, f + 5, 88, 30, tr("yes"), ACT_GO_BACK_YES, BUTTON_FILL,
                  BUTTON_BORDER, INK);
    screen_button(e + 495 - 88, f + 5, 88, 30, tr("no"), ACT_GO_BACK_NO, BUTTON_FILL, BUTTON_BORDER,
                  INK);
}

void screen_options_panel(const char *back) {
    // Six rows are always there; the menu entry and the way back (null without one) may add two.
    // The count must match the rows drawn below.
    int rows = 6 + (menu_entry_shown() ? 1 : 0) + (back ? 1 : 0);
    // Row 6 opens a fourth line. With 40 it stands at 368 and its rule falls on the foot's, at
    // 408; with 46 the rule would be at 426, inside the foot. Set before any row is placed, since
    // row_y reads it.
    g_pitch = rows > 6 ? 40 : 46;
    panel_head(tr("options_title"), ACT_OPTIONS_CLOSE);
    mode_card(40, g_settings.classic == 1, tr("mode_classic"), tr("mode_classic_help"),
              ACT_CLASSIC);
    screen_round_border(60, 154, 44, 24, 2, 1, CARD_PICTURE);
    screen_round_border(60, 182, 44, 24, 2, 1, CARD_PICTURE);
    mode_card(556, g_settings.classic == 0, tr("mode_ravere"), tr("mode_ravere_help"), ACT_RAVERE);
    screen_round_border(570, 158, 56, 44, 2, 1, CARD_PICTURE);

    char value[200];
    option_row(0, tr("window"));
    std::snprintf(value, sizeof value, "\xE2\x80\xB9  %s  \xE2\x80\xBA",
                  tr(g_settings.fullscreen ? "fullscreen" : "windowed"));
    row_value(0, value, GOLD, ACT_WINDOW_MODE);
    option_row(1, tr("volume"));
    volume_slider();
    option_row(2, tr("keys_pad"));
    // Repeats the rectangle that row_value registers for this row: if the two differed, the label
    // would light up where a click does nothing.
    row_value(2, tr("configure"), screen_hover(315, row_y(2), 220, 40) ? INK : GOLD, ACT_KEYS_PAD);
    option_row(3, tr("keys_keyboard"));
    row_value(3, tr("configure"), screen_hover(840, row_y(3), 220, 40) ? INK : GOLD,
              ACT_KEYS_KEYBOARD);
    option_row(4, tr("launcher_size"));
    // Shows the size in effect, not the stored one: 0 reads as the largest that fits, and 150 as
    // 125 where nothing larger fits.
    std::snprintf(value, sizeof value, "\xE2\x80\xB9  %d %%  \xE2\x80\xBA",
                  size_fit(g_settings.size));
    row_value(4, value, GOLD, ACT_SIZE);
    int next = 5;
    if (menu_entry_shown())
        button_row(next++, tr(menu_entry_present() ? "menu_remove" : "menu_add"), ACT_MENU_ENTRY);
    log_row(next++);
    if (back) go_back_row(next, back);
    panel_foot(tr("mode_note"), ACT_OPTIONS_RESET);
}

// The cell of one binding: the capture prompt, or the binding's name.
static void binding_cell(int a, int slot, float x, float y, float cw) {
    // With no capture, cap is -1 and matches no row. screen_end_capture leaves cap_slot as it was,
    // so the slot alone proves nothing.
    bool captured = a == g_open.cap && slot == g_open.cap_slot;
    char name[64];
    uint32_t colour;
    if (captured) {
        round_rect(x, y + 3, cw, 24, 6, CELL_CAPTURE_FILL);
        screen_round_border(x, y + 3, cw, 24, 6, 1, GOLD);
        const char *prompt = g_open.keys == 1 ? "keys_press_key"
                             : g_open.pad     ? "keys_press_button"
                                              : "keys_no_pad";
        std::snprintf(name, sizeof name, "%s", tr(prompt));
        colour = GOLD;
    } else {
        round_rect(x, y + 3, cw, 24, 6,
                   screen_hover(x, y + 3, cw, 24) ? CELL_HOVER_FILL : CELL_FILL);
        screen_round_border(x, y + 3, cw, 24, 6, 1, CELL_BORDER);
        // Slots 0 and 1 hold keys, where 0 means unbound; slot 2 holds the controller's button,
        // where PAD_NONE does.
        if (slot < CELL_PAD_SLOT && g_ctl_key[a][slot])
            controls_key_label(g_ctl_key[a][slot], name, sizeof name);
        else if (slot == CELL_PAD_SLOT && g_ctl_pad[a] != PAD_NONE)
            controls_pad_name(g_ctl_pad[a], name, sizeof name);
        else
            std::snprintf(name, sizeof name, "\xE2\x80\x94");
        // An unbound cell is known by its text, so this dash must stay byte for byte the one
        // written above.
        colour = std::strcmp(name, "\xE2\x80\x94") == 0 ? MUTE : INK;
    }
    screen_text(captured ? FACE_NUNITO_BOLD : FACE_NUNITO, 13.5f, x + cw / 2, y + 7, colour,
                ui_tr(name), cw - 12, ALIGN_CENTER);
    // Row 4, slot 1 registers 1013, which screen_cell_row and screen_cell_slot turn back into 4
    // and 1. CELL_LAST is row 28, slot 2: a later row would fall outside screen_is_cell.
    screen_hit(x, y + 3, cw, 24, screen_cell(a, slot));
}

// The keys list's row pitch: nine rows, their cells and the scroll track end above the foot's
// rule at 408.
static constexpr float ROW = 28;

void screen_keys_panel() {
    panel_head(tr(g_open.keys == 1 ? "keys_keyboard" : "keys_pad"), ACT_KEYS_CLOSE);
    // Two key cells of 260 with 20 between them fill the same 540 as the single controller cell.
    float cw = g_open.keys == 1 ? 260 : 540;
    screen_text(FACE_NUNITO_BOLD, 12, 40, 126, MUTE, tr("keys_action"), 0, ALIGN_LEFT);
    if (g_open.keys == 1) {
        screen_text(FACE_NUNITO_BOLD, 12, 492, 126, MUTE, tr("keys_key"), 0, ALIGN_LEFT);
        screen_text(FACE_NUNITO_BOLD, 12, 492 + cw + 20, 126, MUTE, tr("keys_key2"), 0, ALIGN_LEFT);
    } else {
        screen_text(FACE_NUNITO_BOLD, 12, 492, 126, MUTE, tr("keys_button"), 0, ALIGN_LEFT);
    }
    for (int r = 0; r < KEYS_ROWS_SHOWN && g_open.keys_top + r < CTL_COUNT; ++r) {
        int a = g_open.keys_top + r;
        float y = 148.0f + ROW * r;
        if (r > 0) screen_fill(36, y, 1028, 1, KEYS_ROW_RULE);
        screen_text(FACE_NUNITO, 14, 40, y + 6, INK, ui_tr(g_ctl[a].label), 440, ALIGN_LEFT);
        if (g_open.keys == 1) {
            binding_cell(a, 0, 492, y, cw);
            binding_cell(a, 1, 492 + cw + 20, y, cw);
        } else {
            binding_cell(a, 2, 492, y, cw);
        }
    }
    round_rect(1066, 148, 4, KEYS_ROWS_SHOWN * ROW, 2, SCROLL_TRACK);
    const float track = KEYS_ROWS_SHOWN * ROW;
    // The thumb covers the same share of the track as the rows in view do of the list. With 28
    // actions, say, it would be 81 of 252 units long, and with row 19 on top it would start 171
    // down and end with the track.
    round_rect(1066, 148 + track * g_open.keys_top / CTL_COUNT, 4,
               track * KEYS_ROWS_SHOWN / CTL_COUNT, 2, SCROLL_THUMB);
    panel_foot(tr(g_open.cap >= 0 ? "keys_esc_cancels" : "keys_help"), ACT_KEYS_RESET);
}
