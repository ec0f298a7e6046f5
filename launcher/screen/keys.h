// Key capture in the keys panel: what a key press, button or trigger pull binds, applied with
// the controls module's swap rule. Main thread only.
#pragma once

#include <cstdint>

// Binds a key press to key slot `slot` (0 or 1) of action `ctl` (0 to 28). DS buttons and the
// modifier keys themselves are bound bare; other keys carry the held Ctrl, Alt and Shift.
// 1 when something was bound; 0 for Escape (the capture is cancelled), for a key SDL does
// not know, and for a row or slot out of range.
int keys_take_key(int ctl, int slot, int scancode, unsigned modifiers);
// 1 for Left/Right Ctrl, Shift and Alt: a capture waits to see whether a chord follows.
int keys_is_modifier(int scancode);
// Binds controller button `code` (or PAD_LEFT_TRIGGER / PAD_RIGHT_TRIGGER) to action `ctl`.
int keys_take_pad(int ctl, int32_t code);
// PAD_LEFT_TRIGGER or PAD_RIGHT_TRIGGER for a trigger axis event above the threshold; else -1.
int keys_trigger(int axis, int value);
// Saves controls.ini; 1 on success.
int keys_save();
