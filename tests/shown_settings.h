// Changing one of the settings the screen shows, as a test arranges it.
#pragma once

#include "screen/screen.h"

inline void show_setting(int screen_settings::*field, int value) {
    screen_settings shown = g_settings;
    shown.*field = value;
    screen_set_settings(shown);
}
