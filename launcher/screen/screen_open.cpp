// What is open on the screen (the panels, the language menu, a key capture, the file dialog),
// where the focus is and which controller is in use: one record, changed only here.
#include "screen/screen.h"

static screen_open g_state;
const screen_open &g_open = g_state;

void screen_set_options(int open) {
    g_state.options = open;
    if (!open) g_state.go_back_sure = 0;
}

void screen_set_keys(int page) {
    g_state.keys = page;
}

void screen_set_ask_close(int asking) {
    g_state.ask_close = asking;
}

void screen_set_lang_menu(int open) {
    g_state.lang_menu = open;
}

void screen_set_capture(int row, int slot) {
    g_state.cap = row;
    g_state.cap_slot = slot;
    g_state.cap_modifier = 0;
}

void screen_set_cap_modifier(int scancode) {
    g_state.cap_modifier = scancode;
}

void screen_end_capture() {
    g_state.cap = -1;
}

void screen_set_keys_top(int row) {
    g_state.keys_top = row;
}

void screen_set_drag_volume(int dragging) {
    g_state.drag_volume = dragging;
}

void screen_set_picker(int open) {
    g_state.picker = open;
}

void screen_set_focus(int id) {
    g_state.focus = id;
}

void screen_set_pad(SDL_GameController *pad) {
    g_state.pad = pad;
}

void screen_set_demo(int demo) {
    g_state.demo = demo;
}

void screen_set_go_back_sure(int asking) {
    g_state.go_back_sure = asking;
}

void screen_reset() {
    SDL_GameController *pad = g_state.pad;
    g_state = screen_open{};
    g_state.pad = pad;
}

void screen_open_first_pad() {
    for (int i = 0; !g_state.pad && i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i)) g_state.pad = SDL_GameControllerOpen(i);
}
