// Controller families and labels, and which actions are held on the keyboard or controller.
#include "controls.h"

#include <cstdio>

char g_ctl_pad_label[PAD_LABEL_SIZE];
static int g_ctl_pad_style = PAD_STYLE_GENERIC;

// Alt+Return is a window chord (full screen); it must not press START as well.
constexpr uint32_t RETURN_SCANCODE = 40;

int controls_pad_style_of(SDL_GameControllerType type) {
    switch (type) {
        case SDL_CONTROLLER_TYPE_XBOX360:
        case SDL_CONTROLLER_TYPE_XBOXONE:
            return PAD_STYLE_XBOX;
        case SDL_CONTROLLER_TYPE_PS3:
        case SDL_CONTROLLER_TYPE_PS4:
        case SDL_CONTROLLER_TYPE_PS5:
            return PAD_STYLE_PLAYSTATION;
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
            return PAD_STYLE_NINTENDO;
        default:
            return PAD_STYLE_GENERIC;
    }
}

void controls_pad_describe(const char *name, SDL_GameControllerType type) {
    std::snprintf(g_ctl_pad_label, sizeof g_ctl_pad_label, "%s", name ? name : "Controller");
    g_ctl_pad_style = controls_pad_style_of(type);
}

void controls_pad_detect(SDL_GameController *controller) {
    g_ctl_pad_label[0] = 0;
    g_ctl_pad_style = PAD_STYLE_GENERIC;
    if (!controller) return;
    controls_pad_describe(SDL_GameControllerName(controller),
                          SDL_GameControllerGetType(controller));
}

int controls_pad_style() {
    return g_ctl_pad_style;
}

void controls_pad_name(int32_t code, char *buf, size_t size) {
    if (size == 0) return;
    for (const auto &p : PADS) {
        if (p.code != code) continue;
        const char *label = p.labels[g_ctl_pad_style];
        std::snprintf(buf, size, "%s", label ? label : p.labels[PAD_STYLE_GENERIC]);
        return;
    }
    std::snprintf(buf, size, "-");
}

int controls_pad_down(SDL_GameController *controller, int32_t code) {
    if (!controller) return 0;
    if (code == PAD_LEFT_TRIGGER)
        return SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >
               PAD_TRIGGER_THRESHOLD;
    if (code == PAD_RIGHT_TRIGGER)
        return SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >
               PAD_TRIGGER_THRESHOLD;
    if (code < 0 || code >= SDL_CONTROLLER_BUTTON_MAX) return 0;
    return SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(code)) !=
           0;
}

int controls_pad_held(int ctl, SDL_GameController *controller) {
    if (ctl < 0 || ctl >= CTL_COUNT) return 0;
    return controls_pad_down(controller, g_ctl_pad[ctl]);
}

static bool key_counts(uint32_t key, uint32_t held, const uint8_t *keyboard_state) {
    uint32_t sc = key & KEY_SCANCODE;
    if (key == 0 || sc >= SDL_NUM_SCANCODES || !keyboard_state[sc]) return false;
    uint32_t flags = key & KEY_MODS;
    if (flags) return (flags & held) == flags;
    return !((held & KEY_ALT) && sc == RETURN_SCANCODE);
}

int controls_key_held(int ctl, const uint8_t *keyboard_state) {
    if (ctl < 0 || ctl >= CTL_COUNT || !keyboard_state) return 0;
    uint32_t held = controls_mod_flags(SDL_GetModState());
    for (uint32_t key : g_ctl_key[ctl])
        if (key_counts(key, held, keyboard_state)) return 1;
    return 0;
}

uint32_t controls_ds_keys(const uint8_t *keyboard_state) {
    uint32_t mask = 0;
    for (int i = 0; i < CTL_DS_COUNT; ++i)
        if (controls_key_held(i, keyboard_state)) mask |= 1u << g_ctl[i].ds_bit;
    return mask;
}

uint32_t controls_ds_pad(SDL_GameController *controller) {
    uint32_t mask = 0;
    if (!controller) return 0;
    for (int i = 0; i < CTL_DS_COUNT; ++i)
        if (g_ctl_pad[i] != PAD_NONE && controls_pad_down(controller, g_ctl_pad[i]))
            mask |= 1u << g_ctl[i].ds_bit;
    return mask;
}
