// A stand-in for zenity's file window on X11: a top-level window that carries its process
// number in _NET_WM_PID, as GTK's and Qt's windows do, and stays open until it is ended.
// Usage: x11-dialog-standin RECORD (written "mapped <window id>" once the window is up)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: x11-dialog-standin RECORD\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) return 1;
    Window w =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 40, 320, 200, 0, 0, 0xffffff);
    XStoreName(display, w, "stand-in file window");
    unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, w, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&pid), 1);
    XSelectInput(display, w, StructureNotifyMask);
    XMapWindow(display, w);
    for (;;) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type != MapNotify) continue;
        FILE *f = std::fopen(argv[1], "w");
        if (!f) return 1;
        std::fprintf(f, "mapped 0x%lx\n", w);
        std::fclose(f);
    }
}
