// The window's scale on POSIX systems. Wayland tells points and pixels apart itself; X11 counts
// the window in pixels and says its desktop's scale through GDK_SCALE and the X resources'
// Xft.dpi (what a desktop's "200 %" sets), which the launcher reads to be as big as other
// programs.
#include "platform_posix_window.h"
#include "platform.h"
#include "platform_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <dlfcn.h>
#include <string>
#include <vector>

int plat_window_dpi(SDL_Window *) {
    return 0;
}

int plat_window_placed_by_system(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WAYLAND;
}

static std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

double plat_xft_dpi(std::string_view resources) {
    double found = 0;
    while (!resources.empty()) {
        size_t end = resources.find('\n');
        std::string_view line = resources.substr(0, end);
        resources.remove_prefix(end == std::string_view::npos ? resources.size() : end + 1);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != "Xft.dpi")
            continue;
        std::string_view value = trimmed(line.substr(colon + 1));
        double dpi = 0;
        auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
        // the last one stands, as a resource database merged twice keeps it
        if (error == std::errc() && at == value.data() + value.size() && dpi > 0 &&
            std::isfinite(dpi))
            found = dpi;
    }
    return found;
}

int plat_scale_of_dpi(double dpi) {
    if (!(dpi > 0) || !std::isfinite(dpi)) return 0;
    double quarters = std::round(dpi * 4 / 96);
    return static_cast<int>(std::clamp(quarters, 4.0, 16.0)) * 25;
}

int plat_scale_pick(const char *gdk_scale, double xft_dpi, double display_dpi) {
    if (gdk_scale) {
        int n = 0;
        std::string_view text = trimmed(gdk_scale);
        auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (error == std::errc() && at == text.data() + text.size() && n >= 1)
            return std::min(n, 4) * 100;
    }
    if (int k = plat_scale_of_dpi(xft_dpi)) return k;
    if (int k = plat_scale_of_dpi(display_dpi)) return k;
    return 100;
}

// Xlib, which SDL loaded: its functions by name, none where SDL didn't load it.
template <class Fn> static Fn xlib(const char *name) {
    static void *lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    return lib ? reinterpret_cast<Fn>(dlsym(lib, name)) : nullptr;
}

// The X11 connection of the window, or null where the window is not on X11.
static void *x_display(SDL_Window *window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        return info.info.x11.display;
#else
    (void)window;
#endif
    return nullptr;
}

// The resources the X server holds for the display (what xrdb set).
static std::string x_resources(void *display) {
    auto get = xlib<char *(*)(void *)>("XResourceManagerString");
    const char *text = get ? get(display) : nullptr;
    return text ? text : "";
}

// The DPI the X server reports for its screen: what Xft and the programs that use it take
// when the resources name none (Xorg makes it 96 unless told otherwise). SDL's own figure
// comes from the monitor's physical size instead, which other programs don't follow.
static double x_screen_dpi(void *display) {
    auto screen_of = xlib<int (*)(void *)>("XDefaultScreen");
    auto width = xlib<int (*)(void *, int)>("XDisplayWidth");
    auto width_mm = xlib<int (*)(void *, int)>("XDisplayWidthMM");
    if (!screen_of || !width || !width_mm) return 0;
    int screen = screen_of(display), px = width(display, screen), mm = width_mm(display, screen);
    return px > 0 && mm > 0 ? px * 25.4 / mm : 0;
}

int plat_desktop_scale(SDL_Window *window) {
    void *display = x_display(window);
    if (!display) return 100;
    std::string gdk;
    bool has_gdk = plat_get_env("GDK_SCALE", &gdk);
    return plat_scale_pick(has_gdk ? gdk.c_str() : nullptr, plat_xft_dpi(x_resources(display)),
                           x_screen_dpi(display));
}

#if defined(SDL_VIDEO_DRIVER_X11)
// An X11 window property of 32-bit items (Xlib hands them out as longs).
static std::vector<unsigned long> x_property(Display *display, Window window, Atom name,
                                             Atom type) {
    auto get = xlib<decltype(&XGetWindowProperty)>("XGetWindowProperty");
    auto release = xlib<decltype(&XFree)>("XFree");
    std::vector<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char *data = nullptr;
    if (!get || !release ||
        get(display, window, name, 0, 4096, False, type, &actual, &format, &count, &left, &data) !=
            Success)
        return out;
    if (data && actual == type && format == 32) {
        auto *items = reinterpret_cast<unsigned long *>(data);
        out.assign(items, items + count);
    }
    if (data) release(data);
    return out;
}

// The top-level windows: the window manager's list where there is one, else the root's
// children. `managed` says which.
static std::vector<unsigned long> x_top_windows(Display *display, Window root, bool *managed) {
    auto atom = xlib<decltype(&XInternAtom)>("XInternAtom");
    std::vector<unsigned long> list;
    if (atom) list = x_property(display, root, atom(display, "_NET_CLIENT_LIST", False), XA_WINDOW);
    *managed = !list.empty();
    if (*managed) return list;
    auto tree = xlib<decltype(&XQueryTree)>("XQueryTree");
    auto release = xlib<decltype(&XFree)>("XFree");
    Window root_back = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!tree || !release || !tree(display, root, &root_back, &parent, &children, &count))
        return list;
    list.assign(children, children + count);
    if (children) release(children);
    return list;
}
#endif

int plat_x11_raise_pid(SDL_Window *window, long pid) {
#if defined(SDL_VIDEO_DRIVER_X11)
    auto *display = static_cast<Display *>(x_display(window));
    auto atom = xlib<decltype(&XInternAtom)>("XInternAtom");
    auto root_of = xlib<decltype(&XDefaultRootWindow)>("XDefaultRootWindow");
    auto send = xlib<decltype(&XSendEvent)>("XSendEvent");
    auto raise = xlib<decltype(&XRaiseWindow)>("XRaiseWindow");
    auto flush = xlib<decltype(&XFlush)>("XFlush");
    if (!display || pid <= 0 || !atom || !root_of || !send || !raise || !flush) return 0;
    Window root = root_of(display);
    Atom wm_pid = atom(display, "_NET_WM_PID", False);
    bool managed = false;
    int raised = 0;
    for (unsigned long w : x_top_windows(display, root, &managed)) {
        std::vector<unsigned long> owner = x_property(display, w, wm_pid, XA_CARDINAL);
        if (owner.empty() || static_cast<long>(owner[0]) != pid) continue;
        if (managed) {
            // Asked as a pager asks (source 2): a window manager that guards the focus against
            // programs still lets the player's own request through.
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = atom(display, "_NET_ACTIVE_WINDOW", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = 2;
            e.xclient.data.l[1] = CurrentTime;
            send(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        } else {
            raise(display, w);
        }
        raised = 1;
    }
    flush(display);
    return raised;
#else
    (void)window, (void)pid;
    return 0;
#endif
}

// Not offered on X11 here: SDL's own size request and place request stand.
int plat_window_set_place(SDL_Window *, int, int, int, int) {
    return 0;
}
