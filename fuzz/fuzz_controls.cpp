// controls.ini on any text: what it loads is a set of bindings that saves and loads back the
// same.
#include "controls.h"
#include "fuzz_input.h"

#include <cstring>

static bool known_pad(int32_t code) {
    if (code == PAD_NONE) return true;
    for (const auto &p : PADS)
        if (p.code == code) return true;
    return false;
}

static bool known_key(uint32_t key) {
    uint32_t sc = key & KEY_SCANCODE;
    if (key == 0) return true;
    return (key & ~(KEY_SCANCODE | KEY_MODS)) == 0 && sc > 0 && sc < SDL_NUM_SCANCODES;
}

// SDL names Return2 "Return", which reads back as Return, and "Keypad |" holds the file's
// separator; the file can't hold either.
static bool file_safe(uint32_t key) {
    uint32_t sc = key & KEY_SCANCODE;
    return sc != SDL_SCANCODE_RETURN2 && sc != SDL_SCANCODE_KP_VERTICALBAR;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_enter_scratch();
    fuzz_write_file("controls.ini", data, size);
    controls_load();
    uint32_t keys[CTL_COUNT][2];
    int32_t pads[CTL_COUNT];
    for (int i = 0; i < CTL_COUNT; ++i) {
        FUZZ_CHECK(known_pad(g_ctl_pad[i]));
        FUZZ_CHECK(known_key(g_ctl_key[i][0]) && known_key(g_ctl_key[i][1]));
        keys[i][0] = g_ctl_key[i][0];
        keys[i][1] = g_ctl_key[i][1];
        pads[i] = g_ctl_pad[i];
    }
    FUZZ_CHECK(controls_save() == 1);
    controls_defaults();
    controls_load();
    for (int i = 0; i < CTL_COUNT; ++i) {
        for (int s = 0; s < 2; ++s)
            FUZZ_CHECK(g_ctl_key[i][s] == keys[i][s] || !file_safe(keys[i][s]));
        FUZZ_CHECK(g_ctl_pad[i] == pads[i]);
    }
    return 0;
}
