// A stand-in for the desktop's notification service, and for a dock that reads the task bar's
// progress, on a private session bus: it takes org.freedesktop.Notifications, answers each
// Notify as the service does (with the notification's number) and writes down what it got.
//
//   notify-standin RECORD
//
// RECORD gets "ready" once the name is taken, then one line per message:
//   notify APP|REPLACES|ICON|SUMMARY|BODY|ACTIONS|HINTS|EXPIRE   a well-formed Notify (the
//                                    actions and hints counted)
//   notify-refused SIGNATURE         a Notify of another shape, answered with an error
//   progress URI PROGRESS VISIBLE    a com.canonical.Unity.LauncherEntry Update signal
// It stays until its bus goes away (ten minutes only bound a stand-in whose test went wrong).
#include <dbus/dbus.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

static void note(const char *record, const std::string &line) {
    FILE *f = std::fopen(record, "a");
    if (!f) return;
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
}

static std::string next_string(DBusMessageIter *args) {
    const char *s = "";
    dbus_message_iter_get_basic(args, &s);
    dbus_message_iter_next(args);
    return s;
}

static int count_items(DBusMessageIter *args) {
    DBusMessageIter items;
    dbus_message_iter_recurse(args, &items);
    int n = 0;
    while (dbus_message_iter_get_arg_type(&items) != DBUS_TYPE_INVALID) {
        ++n;
        dbus_message_iter_next(&items);
    }
    dbus_message_iter_next(args);
    return n;
}

// Answers one Notify: its number, or an error when its arguments aren't the service's.
static void take_notify(DBusConnection *c, DBusMessage *m, const char *record) {
    const char *signature = dbus_message_get_signature(m);
    DBusMessage *reply;
    if (std::strcmp(signature, "susssasa{sv}i") != 0) {
        note(record, std::string("notify-refused ") + signature);
        reply = dbus_message_new_error(m, DBUS_ERROR_INVALID_ARGS, "not a Notify's arguments");
    } else {
        DBusMessageIter args;
        dbus_message_iter_init(m, &args);
        std::string line = "notify " + next_string(&args);
        dbus_uint32_t replaces = 0;
        dbus_message_iter_get_basic(&args, &replaces);
        dbus_message_iter_next(&args);
        line += "|" + std::to_string(replaces);
        for (int i = 0; i < 3; ++i) line += "|" + next_string(&args);
        line += "|" + std::to_string(count_items(&args));
        line += "|" + std::to_string(count_items(&args));
        dbus_int32_t expire = 0;
        dbus_message_iter_get_basic(&args, &expire);
        line += "|" + std::to_string(expire);
        note(record, line);
        reply = dbus_message_new_method_return(m);
        static dbus_uint32_t number = 0;
        ++number;
        dbus_message_append_args(reply, DBUS_TYPE_UINT32, &number, DBUS_TYPE_INVALID);
    }
    // a call sent without wanting its answer gets none
    if (!dbus_message_get_no_reply(m)) dbus_connection_send(c, reply, nullptr);
    dbus_connection_flush(c);
    dbus_message_unref(reply);
}

// Writes down the progress and visibility an Update signal gives for its desktop entry.
static void take_progress(DBusMessage *m, const char *record) {
    if (std::strcmp(dbus_message_get_signature(m), "sa{sv}") != 0) {
        note(record, std::string("progress-refused ") + dbus_message_get_signature(m));
        return;
    }
    DBusMessageIter args, dict, entry, value;
    dbus_message_iter_init(m, &args);
    std::string uri = next_string(&args);
    double progress = -1;
    dbus_bool_t visible = FALSE;
    dbus_message_iter_recurse(&args, &dict);
    while (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
        dbus_message_iter_recurse(&dict, &entry);
        std::string key = next_string(&entry);
        dbus_message_iter_recurse(&entry, &value);
        if (key == "progress" && dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_DOUBLE)
            dbus_message_iter_get_basic(&value, &progress);
        if (key == "progress-visible" &&
            dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_BOOLEAN)
            dbus_message_iter_get_basic(&value, &visible);
        dbus_message_iter_next(&dict);
    }
    char line[512];
    std::snprintf(line, sizeof line, "progress %s %g %d", uri.c_str(), progress, visible ? 1 : 0);
    note(record, line);
}

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    const char *record = argv[1];
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *c = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (!c) return 1;
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    int owner = dbus_bus_request_name(c, "org.freedesktop.Notifications",
                                      DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    dbus_error_free(&error);
    if (owner != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) return 1;
    dbus_bus_add_match(c, "type='signal',interface='com.canonical.Unity.LauncherEntry'", &error);
    if (dbus_error_is_set(&error)) return 1;
    note(record, "ready");
    auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (std::chrono::steady_clock::now() < until && dbus_connection_read_write(c, 100)) {
        while (DBusMessage *m = dbus_connection_pop_message(c)) {
            if (dbus_message_is_method_call(m, "org.freedesktop.Notifications", "Notify"))
                take_notify(c, m, record);
            else if (dbus_message_is_signal(m, "com.canonical.Unity.LauncherEntry", "Update"))
                take_progress(m, record);
            dbus_message_unref(m);
        }
    }
    return 0;
}
