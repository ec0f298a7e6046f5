// The rules that turn the window's events into actions, captures and moves of the focus.
#include "controls.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "ui/ui.h"

#include <SDL.h>
#include <string>

// During a key capture a modifier pressed alone waits: another key while it is held makes a
// chord with the modifiers of that key's own event; released alone, the modifier is bound.
static void capture_key_down(const SDL_Keysym &k) {
    if (g_open.cap_slot == CELL_PAD_SLOT) {
        if (k.scancode == SDL_SCANCODE_ESCAPE) screen_end_capture();
        return;
    }
    if (keys_is_modifier(k.scancode)) {
        screen_set_cap_modifier(k.scancode);
        return;
    }
    screen_set_cap_modifier(0);
    keys_done(keys_take_key(g_open.cap, g_open.cap_slot, k.scancode, k.mod));
}

static void capture_key_up(const SDL_Keysym &k) {
    if (g_open.cap_slot == CELL_PAD_SLOT || g_open.cap_modifier == 0 ||
        k.scancode != g_open.cap_modifier)
        return;
    screen_set_cap_modifier(0);
    keys_done(keys_take_key(g_open.cap, g_open.cap_slot, k.scancode, 0));
}

// A capture takes the keys, buttons and triggers first. True when the event was used.
static bool capture_event(const SDL_Event &e) {
    if (e.type == SDL_KEYDOWN) {
        if (!e.key.repeat) capture_key_down(e.key.keysym);
        return true;
    }
    if (e.type == SDL_KEYUP) {
        capture_key_up(e.key.keysym);
        return true;
    }
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        if (g_open.cap_slot == CELL_PAD_SLOT)
            keys_done(keys_take_pad(g_open.cap, e.cbutton.button));
        else if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B)
            screen_end_capture(); // a controller alone can leave a keyboard cell's capture
        return true;
    }
    if (e.type == SDL_CONTROLLERAXISMOTION) {
        int t = keys_trigger(e.caxis.axis, e.caxis.value);
        if (g_open.cap_slot == CELL_PAD_SLOT && t != -1) keys_done(keys_take_pad(g_open.cap, t));
        return true;
    }
    return false;
}

static void click(int x, int y) {
    int id = screen_hit_at(x, y);
    if (g_open.ask_close) return screen_action(id);
    if (id < 0) {
        screen_end_capture();
        screen_set_lang_menu(0);
        return;
    }
    if (g_open.cap >= 0) {
        if (screen_is_cell(id)) return screen_action(id);
        screen_end_capture();
    }
    if (id == ACT_LANG_CLOSE) {
        screen_set_lang_menu(0);
        return;
    }
    screen_action(id);
    if (id == ACT_VOLUME) settings_volume_from_mouse(x);
}

static void pad_added(int index) {
    SDL_GameController *pad = SDL_GameControllerOpen(index);
    if (!pad) return;
    if (g_open.pad) {
        // Only one controller is used; a second one stays closed.
        if (pad != g_open.pad) SDL_GameControllerClose(pad);
        return;
    }
    screen_set_pad(pad);
    controls_pad_detect(g_open.pad);
}

static void pad_removed(SDL_JoystickID id) {
    if (!g_open.pad || SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(g_open.pad)) != id)
        return;
    SDL_GameControllerClose(g_open.pad);
    screen_set_pad(nullptr);
    screen_open_first_pad();
    controls_pad_detect(g_open.pad);
}

static void volume_released() {
    if (!g_open.drag_volume) return;
    settings_volume_save();
    screen_set_drag_volume(0);
}

static void mouse_down(const SDL_MouseButtonEvent &b) {
    // The file dialog is open: the window takes no clicks but CHOOSE THE ROM's, which asks for
    // the dialog again.
    if (g_open.picker) {
        if (b.button == SDL_BUTTON_LEFT && screen_hit_at(b.x, b.y) == ACT_CHOOSE_ROM)
            screen_picker_sought(0);
        return;
    }
    if (b.button == SDL_BUTTON_LEFT) return click(b.x, b.y);
    // A right click on a binding cell clears it.
    if (b.button == SDL_BUTTON_RIGHT && g_open.cap < 0) keys_clear(screen_hit_at(b.x, b.y));
}

static void rom_dropped(char *file) {
    if (!file) return;
    std::string path = file;
    SDL_free(file);
    if (!g_open.demo) screen_rom_offered(path.c_str());
}

// The window's close box (not a signal, which SDL turns into a quit): during a build it asks
// once; asked already, or with nothing to lose, it closes.
static void close_requested(int *running) {
    if (!g_open.ask_close && screen_close_question()) {
        screen_set_lang_menu(0);
        screen_end_capture();
        screen_set_ask_close(1);
        return;
    }
    *running = 0;
}

void screen_handle_event(const SDL_Event &e, int *running) {
    if (e.type == SDL_QUIT) {
        *running = 0;
        return;
    }
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)
        return close_requested(running);
    // Atlases are kept by pixel size, so a new window size only builds the sizes it newly
    // asks for; a lost device loses every texture.
    if (e.type == SDL_RENDER_TARGETS_RESET) {
        screen_forget_textures(false);
        return;
    }
    if (e.type == SDL_RENDER_DEVICE_RESET) {
        ui_forget_fonts();
        screen_forget_textures(true);
        return;
    }
    if (e.type == SDL_MOUSEMOTION) {
        screen_pointer(e.motion.x, e.motion.y);
        // The mouse is in use again: the keyboard's focus goes until the next key.
        if (e.motion.xrel || e.motion.yrel) screen_set_focus(-1);
        if (g_open.drag_volume) settings_volume_from_mouse(e.motion.x);
        return;
    }
    if (e.type == SDL_MOUSEWHEEL) {
        if (g_open.options && g_open.keys) keys_scroll(-2 * e.wheel.y);
        return;
    }
    if (g_open.cap >= 0 && capture_event(e)) return;
    if (e.type == SDL_DROPFILE) return rom_dropped(e.drop.file);
    if (e.type == SDL_MOUSEBUTTONDOWN) return mouse_down(e.button);
    if (e.type == SDL_MOUSEBUTTONUP) return volume_released();
    if (e.type == SDL_CONTROLLERDEVICEADDED) return pad_added(e.cdevice.which);
    if (e.type == SDL_CONTROLLERDEVICEREMOVED) return pad_removed(e.cdevice.which);
    if (e.type == SDL_KEYDOWN) return focus_key(e.key.keysym, e.key.repeat);
    if (e.type == SDL_CONTROLLERBUTTONDOWN) return focus_pad_button(e.cbutton.button, 1);
    if (e.type == SDL_CONTROLLERBUTTONUP) return focus_pad_button(e.cbutton.button, 0);
    if (e.type == SDL_CONTROLLERAXISMOTION) return focus_pad_axis(e.caxis.axis, e.caxis.value);
}
