#include "screen/keys.h"

#include "controls.h"

#include <SDL.h>

int keys_is_modifier(int scancode) {
    switch (scancode) {
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_RALT:
            return 1;
        default:
            return 0;
    }
}

int keys_take_key(int ctl, int slot, int scancode, unsigned modifiers) {
    if (scancode == SDL_SCANCODE_ESCAPE) return 0;
    if (ctl < 0 || ctl >= CTL_COUNT || slot < 0 || slot > 1) return 0;
    // SDL reports keys it doesn't know as scancode 0, which would bind as "no key" and
    // silently clear the slot.
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return 0;
    uint32_t key = static_cast<uint32_t>(scancode);
    // DS buttons must stay held whatever else is down, so they never carry modifiers; a
    // modifier key pressed alone means that key itself.
    if (ctl >= CTL_DS_COUNT && !keys_is_modifier(scancode)) key |= controls_mod_flags(modifiers);
    controls_set_key(ctl, slot, key);
    return 1;
}

int keys_take_pad(int ctl, int32_t code) {
    controls_set_pad(ctl, code);
    return 1;
}

int keys_trigger(int axis, int value) {
    if (value <= PAD_TRIGGER_THRESHOLD) return -1;
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT) return PAD_LEFT_TRIGGER;
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) return PAD_RIGHT_TRIGGER;
    return -1;
}

int keys_save() {
    return controls_save();
}
