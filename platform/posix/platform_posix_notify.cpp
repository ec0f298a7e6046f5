// A word to the desktop when a long run ends (the freedesktop notification service) and the
// install bar's progress on the task bar's entry (the Unity launcher API that docks and task
// bars read), both on the session bus. Nothing is required: where no bus or no service
// answers, nothing happens. The bus is spoken to from a thread of its own, so the window never
// waits for it.
#include "platform.h"

#include <dbus/dbus.h>

#include <SDL.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The desktop entry the launcher's menu entry is written as (its window class too).
constexpr const char *APP_URI = "application://velmora-ravere.desktop";

DBusConnection *session_bus() {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *c = nullptr;
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) {
        c = dbus_connection_open_private(address, &error);
        if (c && !dbus_bus_register(c, &error)) {
            dbus_connection_close(c);
            dbus_connection_unref(c);
            c = nullptr;
        }
    }
    dbus_error_free(&error);
    if (c) dbus_connection_set_exit_on_disconnect(c, FALSE);
    return c;
}

void bus_done(DBusConnection *c) {
    dbus_connection_flush(c);
    dbus_connection_close(c);
    dbus_connection_unref(c);
}

bool add_hint_none(DBusMessageIter *args) {
    DBusMessageIter hints;
    return dbus_message_iter_open_container(args, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
           dbus_message_iter_close_container(args, &hints);
}

void send_notification(std::string title, std::string body) {
    DBusConnection *c = session_bus();
    if (!c) return;
    DBusMessage *m = dbus_message_new_method_call("org.freedesktop.Notifications",
                                                  "/org/freedesktop/Notifications",
                                                  "org.freedesktop.Notifications", "Notify");
    if (m) {
        const char *app = title.c_str(), *icon = "velmora-ravere", *summary = title.c_str(),
                   *text = body.c_str();
        dbus_uint32_t replaces = 0;
        dbus_int32_t expire = -1;
        DBusMessageIter args, actions;
        dbus_message_iter_init_append(m, &args);
        bool ok = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &app) &&
                  dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces) &&
                  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon) &&
                  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &summary) &&
                  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &text) &&
                  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions) &&
                  dbus_message_iter_close_container(&args, &actions) && add_hint_none(&args) &&
                  dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &expire);
        // The answer (the notification's number) says nothing the launcher needs.
        dbus_message_set_no_reply(m, TRUE);
        if (ok) dbus_connection_send(c, m, nullptr);
        dbus_message_unref(m);
    }
    bus_done(c);
}

bool add_entry(DBusMessageIter *dict, const char *key, int type, const char *sig,
               const void *value) {
    DBusMessageIter entry, variant;
    return dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, sig, &variant) &&
           dbus_message_iter_append_basic(&variant, type, value) &&
           dbus_message_iter_close_container(&entry, &variant) &&
           dbus_message_iter_close_container(dict, &entry);
}

void send_progress(double frac) {
    DBusConnection *c = session_bus();
    if (!c) return;
    DBusMessage *m = dbus_message_new_signal("/com/velmora_ravere/launcher",
                                             "com.canonical.Unity.LauncherEntry", "Update");
    if (m) {
        const char *uri = APP_URI;
        dbus_bool_t visible = frac >= 0;
        double progress = frac < 0 ? 0 : frac > 1 ? 1 : frac;
        DBusMessageIter args, dict;
        dbus_message_iter_init_append(m, &args);
        bool ok = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &uri) &&
                  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict) &&
                  add_entry(&dict, "progress", DBUS_TYPE_DOUBLE, "d", &progress) &&
                  add_entry(&dict, "progress-visible", DBUS_TYPE_BOOLEAN, "b", &visible) &&
                  dbus_message_iter_close_container(&args, &dict);
        if (ok) dbus_connection_send(c, m, nullptr);
        dbus_message_unref(m);
    }
    bus_done(c);
}

template <class F> void in_background(F f) {
    try {
        std::thread(f).detach();
    } catch (...) {
        // no thread: no word to the desktop, which nothing requires
    }
}

} // namespace

void plat_notify_done(SDL_Window *, const char *title, const char *body) {
    std::string t = title ? title : "", b = body ? body : "";
    in_background([t, b] { send_notification(t, b); });
}

void plat_taskbar_progress(SDL_Window *, float frac) {
    double f = frac;
    in_background([f] { send_progress(f); });
}
