// The game's 29 actions and their keyboard and controller bindings, controls.ini, and the
// controller queries. Shared by the launcher and the game; main thread only.
//
// Files of this module: controls.cpp (the tables, the bindings, key names, the swap rule and
// controls.ini), controls_pad.cpp (controller families and labels, held keys and buttons).
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

// --- bindings ---

// Key binding: an SDL scancode in bits 0-15 plus modifiers that must be held with it; 0 = none.
constexpr uint32_t KEY_SCANCODE = 0xffff;
constexpr uint32_t KEY_CTRL = 0x10000;
constexpr uint32_t KEY_ALT = 0x20000;
constexpr uint32_t KEY_SHIFT = 0x40000;
constexpr uint32_t KEY_MODS = KEY_CTRL | KEY_ALT | KEY_SHIFT;

// Controller binding: an SDL game-controller button (0 to 20), a trigger, or none.
constexpr int32_t PAD_NONE = -1;
constexpr int32_t PAD_LEFT_TRIGGER = 100;
constexpr int32_t PAD_RIGHT_TRIGGER = 101;
// A trigger axis (0 to 32767) above this counts as a pressed button.
constexpr int PAD_TRIGGER_THRESHOLD = 12000;

// --- the action table ---

constexpr int CTL_COUNT = 29;
// Actions 0 to 11 are the DS buttons; the rest are the port's extra commands.
constexpr int CTL_DS_COUNT = 12;

struct ctl_action {
    const char *name;  // token in controls.ini
    const char *label; // English text of the keys panel (translated through ui_tr)
    int32_t ds_bit;    // bit in the DS key mask, -1 for the extra commands
};
extern const ctl_action g_ctl[CTL_COUNT];

// --- the controller button table ---

enum {
    PAD_STYLE_GENERIC = 0,
    PAD_STYLE_PLAYSTATION = 1,
    PAD_STYLE_XBOX = 2,
    PAD_STYLE_NINTENDO = 3
};
constexpr int PAD_STYLE_COUNT = 4;

struct pad_button {
    int32_t code;
    const char *name;                    // token in controls.ini
    const char *labels[PAD_STYLE_COUNT]; // by style; null: the generic label is shown
};
constexpr int PADS_COUNT = 23;
extern const pad_button PADS[PADS_COUNT];

// --- current bindings (the launcher's keys panel reads them directly) ---

extern uint32_t g_ctl_key[CTL_COUNT][2]; // slot 0 the key, slot 1 the second key
extern int32_t g_ctl_pad[CTL_COUNT];

// The action whose controls.ini token is `name`, or -1.
int controls_action_named(const char *name);
// Sets every binding to the defaults; the keyboard's or the controller's alone.
void controls_defaults();
void controls_defaults_keys();
void controls_defaults_pad();
// The defaults, then controls.ini over them; a missing or unreadable file leaves the defaults.
// The file may be UTF-8 (a byte-order mark is skipped) or UTF-16 with its byte-order mark, its
// lines may end in CR LF, LF or CR, and blanks and tabs may stand around the "=".
void controls_load();
// Writes controls.ini through a temporary file renamed over it; the old file stays whole
// when anything fails. The player's file keeps every line and every field it had but the
// bindings that changed, in the form it was saved in (UTF-8, with a byte-order mark or not, or
// UTF-16) and with its line ends; a file that can't be read is never replaced. 1 on success
// or when VLMR_NO_SETTINGS is set, 0 on failure.
int controls_save();
// A line of controls.ini that controls_load couldn't read whole (what it sets follows the
// reading rules; the line stays in the file as the player wrote it). Each such line is told
// once a run on standard error; the first told and not yet taken is given here once: 1 with
// its number and its text (control bytes as "?", cut after a whole character), 0 when none.
int controls_take_unread(int *line, char *text, size_t size);

// A key binding from its file form ("Ctrl+R", "Left Shift", "none"); 0 for none or unknown.
uint32_t parse_key(const char *text);
// Removes trailing tabs, line feeds, carriage returns and spaces in place.
void trim(char *text);

// File form of a key binding ("Ctrl+R", "-" for 0), cut to `size` bytes with the zero.
void controls_key_name(uint32_t key, char *buf, size_t size);
// Display form: the character the current keyboard layout puts on the key ("-" for 0).
void controls_key_label(uint32_t key, char *buf, size_t size);

// First action holding exactly `key` (modifiers included), or -1; *slot is written only when
// found and not null. Key 0 has no owner.
int controls_key_owner(uint32_t key, int *slot);
// First action bound to controller `code`, or -1 (always -1 for PAD_NONE).
int controls_pad_owner(int32_t code);

// Bind with the swap rule: a binding held elsewhere moves there in exchange for this one's old
// binding. Calls with `ctl` outside 0..28 or `slot` outside 0..1 change nothing.
void controls_set_key(int ctl, int slot, uint32_t key);
void controls_set_pad(int ctl, int32_t code);

// The KEY_CTRL, KEY_ALT and KEY_SHIFT flags of SDL's key modifier state (left or right key).
uint32_t controls_mod_flags(unsigned modifiers);
// The extra command (12 to 28) that a key press means, or -1. `modifiers` is SDL's key
// modifier state of the event.
int controls_key_action(int scancode, unsigned modifiers);

// --- controllers and held buttons ---

// Name of the current controller as SDL reports it; empty when there is none.
constexpr size_t PAD_LABEL_SIZE = 96;
extern char g_ctl_pad_label[PAD_LABEL_SIZE];

// Label family of an SDL controller type.
int controls_pad_style_of(SDL_GameControllerType type);
// Records a controller from its SDL name (null: "Controller") and type.
void controls_pad_describe(const char *name, SDL_GameControllerType type);
// Records the name and family of `controller`; null clears them (no controller).
void controls_pad_detect(SDL_GameController *controller);
// Family of the last controller recorded (PAD_STYLE_...).
int controls_pad_style();
// Display label of a controller binding for the current family; "-" for codes not in PADS.
void controls_pad_name(int32_t code, char *buf, size_t size);

// 1 when button or trigger `code` is down on `controller` (0 for null or PAD_NONE).
int controls_pad_down(SDL_GameController *controller, int32_t code);
// controls_pad_down of the action's controller binding.
int controls_pad_held(int ctl, SDL_GameController *controller);
// 1 when one of the action's key bindings is held. `keyboard_state` is SDL's array, indexed
// by scancode; the modifiers are SDL's current ones.
int controls_key_held(int ctl, const uint8_t *keyboard_state);
// DS key masks (bit ds_bit per held DS button), from the keyboard and from the controller.
uint32_t controls_ds_keys(const uint8_t *keyboard_state);
uint32_t controls_ds_pad(SDL_GameController *controller);
