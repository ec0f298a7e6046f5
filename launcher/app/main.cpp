#include "app/app.h"

// SDL's header makes this SDL's main on Windows, entered through SDL's WinMain.
#include <SDL.h>

int main(int argc, char **argv) {
    return app_main(argc, argv);
}
