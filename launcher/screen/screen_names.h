// The screen's vocabulary: the ids its elements register and its actions take, the binding
// cells' ids, the palette by what each colour paints, and the places that input reads back
// from what drawing laid out. Values only: nothing here draws or acts.
#pragma once

#include <cstdint>

// --- action ids (what a click, Return or a controller's A on an element does) ---
constexpr int ACT_LANG_CLOSE = 0; // closes the language menu
constexpr int ACT_LANG = 1;       // the language button: opens or closes the menu
// The language menu's rows: language L (1..5) is ACT_LANG_FIRST + L - 1.
constexpr int ACT_LANG_FIRST = 2, ACT_LANG_LAST = 6;
constexpr int ACT_DISCORD = 7;
constexpr int ACT_GITHUB = 8;
constexpr int ACT_FOLDER = 9;
constexpr int ACT_RELEASES = 10; // the news panel's link to every release
constexpr int ACT_VERIFY = 11;
constexpr int ACT_OPTIONS = 12;
constexpr int ACT_PLAY = 13;
constexpr int ACT_RETRY = 14; // the RETRY of a failed progress line
constexpr int ACT_CLASSIC = 15;
constexpr int ACT_RAVERE = 16;
constexpr int ACT_WINDOW_MODE = 17;
constexpr int ACT_VOLUME = 18;
constexpr int ACT_KEYS_PAD = 19;      // the controller's "configure"
constexpr int ACT_KEYS_KEYBOARD = 20; // the keyboard's "configure"
constexpr int ACT_OPTIONS_RESET = 21;
constexpr int ACT_OPTIONS_CLOSE = 22;
constexpr int ACT_CHOOSE_ROM = 23;
constexpr int ACT_SIZE = 24;
constexpr int ACT_KEYS_CLOSE = 25;
constexpr int ACT_KEYS_RESET = 26;
constexpr int ACT_MENU_ENTRY = 27;
constexpr int ACT_RETRY_BUILD = 28; // the gold RETRY in PLAY's place after a failed build
constexpr int ACT_GO_BACK = 29;     // the options' "Go back to ..." row
constexpr int ACT_GO_BACK_YES = 30; // its question's answers
constexpr int ACT_GO_BACK_NO = 31;
constexpr int ACT_GO_BACK_LINE = 32; // the way back beside the install line's RETRY
constexpr int ACT_LOG_FOLDER = 33;   // the options' launcher.log row
constexpr int ACT_CLOSE_YES = 34;    // the close question's answers
constexpr int ACT_CLOSE_NO = 35;

// --- the keys panel's binding cells: three per action row (two keyboard keys, a button) ---
constexpr int CELL_FIRST = 1000, CELL_LAST = 1086;
constexpr int CELL_PAD_SLOT = 2; // the slot of the controller's button

constexpr int screen_cell(int row, int slot) {
    return CELL_FIRST + 3 * row + slot;
}
constexpr int screen_cell_row(int id) {
    return (id - CELL_FIRST) / 3;
}
constexpr int screen_cell_slot(int id) {
    return (id - CELL_FIRST) % 3;
}
constexpr bool screen_is_cell(int id) {
    return id >= CELL_FIRST && id <= CELL_LAST;
}

// --- places that input reads back from the layout (base units) ---
constexpr int BASE_W = 1100, BASE_H = 674; // the layout, scaled into the window
// The volume slider's track: a click or a drag along it sets the volume.
constexpr float VOLUME_TRACK_X = 840, VOLUME_TRACK_W = 170;
// The keys list's rows in view: it scrolls, and the focus follows, by these.
constexpr int KEYS_ROWS_SHOWN = 9;

// --- the palette (0xAABBGGRR), by what each colour paints ---
constexpr uint32_t INK = 0xfffff2ee;  // text and marks on the dark surfaces
constexpr uint32_t GOLD = 0xff6ac4e8; // titles, values, what is selected
constexpr uint32_t MUTE = 0xffd8b09f; // notes and hints

// The same colour with another opacity (0..255).
constexpr uint32_t screen_with_alpha(uint32_t colour, uint32_t alpha) {
    return (colour & 0x00ffffff) | alpha << 24;
}

// the background picture and the bands over it
constexpr uint32_t LETTERBOX = 0xff160905; // the window around the layout
constexpr uint32_t BACK_SHADE = 0xcc30140b, BACK_SHADE_CLEAR = 0x0030140b; // left to right
constexpr uint32_t TOP_SHADE = 0x82000000, TOP_SHADE_CLEAR = 0x00000000;   // the top bar's band
constexpr uint32_t BOTTOM_TOP = 0xf2220d07, BOTTOM_BOTTOM = 0xff160905;    // the bottom area
constexpr uint32_t BOTTOM_RULE = 0x556ac4e8;                               // the bottom area's edge

// buttons
constexpr uint32_t BUTTON_HOVER_FILL = 0xff5e2b1a; // any button under the pointer
constexpr uint32_t BUTTON_FILL = 0xff3d1a0e, BUTTON_BORDER = 0xff864f3a;
constexpr uint32_t BUTTON_LABEL_BRIGHT = 0xffffe7df; // VERIFY and OPTIONS
constexpr uint32_t TOP_BUTTON_FILL = 0xaa30140b, TOP_BUTTON_BORDER = 0xff77422f;
constexpr uint32_t DISCORD_FILL = 0xffb84b3b, DISCORD_BORDER = 0xffff8c7e;
constexpr uint32_t FOLDER_ICON_SHADE = 0xff2f89b8; // the folder picture's lower half
// RETRY and the close question's yes: what acts on a failure or loses work
constexpr uint32_t ALARM_FILL = 0xff8f9aff, ALARM_LABEL = 0xff30140b;

// the top bar, the news panel and the panels' frame
constexpr uint32_t SUBTITLE = 0xffffe3cf;
constexpr uint32_t FRAME_SHADOW = 0xe630140b, FRAME_TOP = 0xd75a2714, FRAME_BOTTOM = 0xee38160b;
constexpr uint32_t FRAME_BORDER = 0xffffd6c9;
constexpr uint32_t HEAD_RULE = 0x22ffffff; // under a panel's title
constexpr uint32_t NEWS_RULE = 0x14ffffff; // between two releases
constexpr uint32_t NEWS_LINK = 0xffffb45f;
constexpr uint32_t NEWS_TAG_LABEL = 0xff30140b; // on the gold tag

// the progress lines
constexpr uint32_t LINE_DONE_TEXT = 0xffb5f09f, LINE_FAILED_TEXT = 0xff8f9aff;
constexpr uint32_t BAR_TRACK = 0xff47251a, BAR_BORDER = 0xff6a3b2c, BAR_FAILED = 0xff3f45c0;
constexpr uint32_t DOWNLOAD_BAR_FROM = 0xff2f89b8, DOWNLOAD_BAR_TO = 0xffc4f3ff;
constexpr uint32_t INSTALL_BAR_FROM = 0xffd07f2b, INSTALL_BAR_TO = 0xffffe9cf;
constexpr uint32_t STATUS_TEXT = 0xff926a5c; // the version and the HD pack under PLAY

// PLAY (and CHOOSE THE ROM, RETRY in its place), lit and dimmed
constexpr uint32_t PLAY_GLOW_ALPHA = 70, PLAY_GLOW_HOVER_ALPHA = 110; // GOLD's, around it
constexpr uint32_t PLAY_TOP = 0xffa0e9ff, PLAY_BOTTOM = 0xff2f89b8, PLAY_BORDER = 0xffc4f3ff;
constexpr uint32_t PLAY_LABEL = 0xff04121b;
constexpr uint32_t PLAY_OFF_FILL = 0xff361c14, PLAY_OFF_BORDER = 0xff58352a;
constexpr uint32_t PLAY_OFF_LABEL = 0xff99766b;

// the language menu and the close question, over everything
constexpr uint32_t LANG_MENU_FILL = 0xfa38160b, LANG_MENU_BORDER = 0xff864f3a;
constexpr uint32_t LANG_ROW_MARK = 0xff70341f; // the row under the pointer or chosen
constexpr uint32_t DIM = 0x99000000;           // the screen behind the question
constexpr uint32_t QUESTION_TOP = 0xfa4a1f10, QUESTION_BOTTOM = 0xfa38160b;

// the options panel
constexpr uint32_t CARD_FILL = 0xff38160b, CARD_SELECTED_FILL = 0xff5e2a1a;
constexpr uint32_t CARD_BORDER = 0xff77422f, CARD_HOVER_BORDER = 0xffc0806a;
constexpr uint32_t CARD_PICTURE = 0xffffd09f; // the outlines of the cards' little screens
constexpr uint32_t ROW_RULE = 0x10ffffff;
constexpr uint32_t FOOT_RULE = 0x18ffffff;
constexpr uint32_t SLIDER_TRACK = 0xff6b4438;
constexpr uint32_t NO_PAD = 0xff8f9aff; // the note that no controller is there

// the keys panel
constexpr uint32_t CELL_FILL = 0xff3d1a0e, CELL_HOVER_FILL = 0xff70341f, CELL_BORDER = 0xff77422f;
constexpr uint32_t CELL_CAPTURE_FILL = 0xff102f3a;
constexpr uint32_t KEYS_ROW_RULE = 0x0effffff;
constexpr uint32_t SCROLL_TRACK = 0xff47251a, SCROLL_THUMB = 0xffc0806a;

// the focus ring: dark outside, light inside
constexpr uint32_t FOCUS_OUTER = 0xe6160905, FOCUS_INNER = 0xfffff4e8;
