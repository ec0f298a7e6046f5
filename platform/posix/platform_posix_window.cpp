// The window's scale on POSIX systems: SDL's window sizes are the pixels drawn (X11), or SDL
// tells points and pixels apart itself (Wayland's scale); nothing to add.
#include "platform_window.h"

int plat_window_dpi(SDL_Window *) {
    return 0;
}
