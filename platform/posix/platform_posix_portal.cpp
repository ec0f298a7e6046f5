// The desktop's own file chooser through the XDG desktop portal (org.freedesktop.portal.
// FileChooser over the session bus): it works on GNOME, KDE and wlroots desktops and inside
// Flatpak. Blocking calls only: the caller runs this on a thread of its own.
#include "platform_posix_portal.h"

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

struct connection_owner {
    DBusConnection *c = nullptr;
    ~connection_owner() {
        if (!c) return;
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};

struct message_owner {
    DBusMessage *m = nullptr;
    ~message_owner() {
        if (m) dbus_message_unref(m);
    }
};

// a{sv} entries, each a string key and a variant.
bool add_entry_string(DBusMessageIter *dict, const char *key, const char *value) {
    DBusMessageIter entry, variant;
    return dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant) &&
           dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &value) &&
           dbus_message_iter_close_container(&entry, &variant) &&
           dbus_message_iter_close_container(dict, &entry);
}

bool add_entry_bool(DBusMessageIter *dict, const char *key, bool value) {
    DBusMessageIter entry, variant;
    dbus_bool_t b = value;
    return dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &variant) &&
           dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &b) &&
           dbus_message_iter_close_container(&entry, &variant) &&
           dbus_message_iter_close_container(dict, &entry);
}

// A folder as the portal takes it: bytes with their terminating zero.
bool add_entry_folder(DBusMessageIter *dict, const std::string &folder) {
    DBusMessageIter entry, variant, bytes;
    const char *key = "current_folder";
    const char *data = folder.c_str();
    int n = static_cast<int>(folder.size() + 1);
    return dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "ay", &variant) &&
           dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "y", &bytes) &&
           dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, n) &&
           dbus_message_iter_close_container(&variant, &bytes) &&
           dbus_message_iter_close_container(&entry, &variant) &&
           dbus_message_iter_close_container(dict, &entry);
}

// filters a(sa(us)): one named filter of glob patterns (kind 0).
bool add_entry_filter(DBusMessageIter *dict, const char *name, const char *const *patterns) {
    DBusMessageIter entry, variant, filters, filter, list, item;
    const char *key = "filters";
    bool ok = dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
              dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
              dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a(sa(us))", &variant) &&
              dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(sa(us))", &filters) &&
              dbus_message_iter_open_container(&filters, DBUS_TYPE_STRUCT, nullptr, &filter) &&
              dbus_message_iter_append_basic(&filter, DBUS_TYPE_STRING, &name) &&
              dbus_message_iter_open_container(&filter, DBUS_TYPE_ARRAY, "(us)", &list);
    for (const char *const *p = patterns; ok && *p; ++p) {
        dbus_uint32_t glob = 0;
        ok = dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &item) &&
             dbus_message_iter_append_basic(&item, DBUS_TYPE_UINT32, &glob) &&
             dbus_message_iter_append_basic(&item, DBUS_TYPE_STRING, p) &&
             dbus_message_iter_close_container(&list, &item);
    }
    return ok && dbus_message_iter_close_container(&filter, &list) &&
           dbus_message_iter_close_container(&filters, &filter) &&
           dbus_message_iter_close_container(&variant, &filters) &&
           dbus_message_iter_close_container(&entry, &variant) &&
           dbus_message_iter_close_container(dict, &entry);
}

// The request object's path is known before the call from the connection's name and a token
// of our own, so the answer can be listened for before it can be sent.
std::string request_path(DBusConnection *c, const std::string &token) {
    std::string sender = dbus_bus_get_unique_name(c);
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char &ch : sender)
        if (ch == '.') ch = '_';
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

// "file:///a%20b.nds" → "/a b.nds"; empty for anything but a local file.
std::string path_of_uri(const char *uri) {
    std::string_view u = uri;
    if (!u.starts_with("file://")) return "";
    u.remove_prefix(7);
    std::string out;
    for (size_t i = 0; i < u.size(); ++i) {
        auto hex = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        if (u[i] == '%' && i + 2 < u.size() && hex(u[i + 1]) >= 0 && hex(u[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(u[i + 1]) * 16 + hex(u[i + 2])));
            i += 2;
        } else {
            out.push_back(u[i]);
        }
    }
    if (out.empty() || out[0] != '/' || out.find('\0') != std::string::npos) return "";
    return out;
}

// The first string of an "uris" value, when it is a list of strings as it should be.
const char *first_uri(DBusMessageIter *value) {
    DBusMessageIter uris;
    if (dbus_message_iter_get_arg_type(value) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(value) != DBUS_TYPE_STRING)
        return nullptr;
    dbus_message_iter_recurse(value, &uris);
    if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) return nullptr;
    const char *uri = nullptr;
    dbus_message_iter_get_basic(&uris, &uri);
    return uri;
}

// Response 2, "ended some other way": the player's Escape or close box, or, when it comes at
// once, a portal whose dialog couldn't start. The waiting loop tells them apart by the time.
constexpr int PORTAL_CLOSED = -4;
// Sooner than any player could close a dialog that showed.
constexpr auto PORTAL_AT_ONCE = std::chrono::milliseconds(500);

// The Response signal: (u response, a{sv} results); the first of results' "uris". 1 means
// the player cancelled; 2 is PORTAL_CLOSED. Every read is checked against the type it
// expects: any session client can send a Response.
int read_response(DBusMessage *m, std::string *path) {
    DBusMessageIter args, results, entry, value;
    if (!dbus_message_has_signature(m, "ua{sv}") || !dbus_message_iter_init(m, &args))
        return PORTAL_ABSENT;
    dbus_uint32_t response = 0;
    dbus_message_iter_get_basic(&args, &response);
    if (response == 1) return PORTAL_CANCELLED;
    if (response == 2) return PORTAL_CLOSED;
    if (response != 0) return PORTAL_ABSENT; // a portal newer than this code: no dialog
    dbus_message_iter_next(&args);
    dbus_message_iter_recurse(&args, &results);
    for (; dbus_message_iter_get_arg_type(&results) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&results)) {
        dbus_message_iter_recurse(&results, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        const char *key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        if (!dbus_message_iter_next(&entry) ||
            dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT ||
            std::strcmp(key, "uris") != 0)
            continue;
        dbus_message_iter_recurse(&entry, &value);
        const char *uri = first_uri(&value);
        if (!uri) return PORTAL_FAILED;
        *path = path_of_uri(uri);
        return path->empty() ? PORTAL_FAILED : PORTAL_CHOSEN;
    }
    return PORTAL_FAILED;
}

constexpr const char *PORTAL_NAME = "org.freedesktop.portal.Desktop";
constexpr int PORTAL_WAITING = 0;

// What one message means for the wait on the request at `handle`, asked of the portal's
// connection `portal` (its unique name): its answer, its end, or nothing (PORTAL_WAITING).
int read_message(DBusMessage *m, const std::string &handle, const std::string &portal,
                 std::string *path) {
    const char *sender = dbus_message_get_sender(m);
    if (dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
        const char *name = "", *old_owner = "", *new_owner = "";
        if (!sender || std::strcmp(sender, DBUS_SERVICE_DBUS) != 0 ||
            !dbus_message_has_signature(m, "sss") ||
            !dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING,
                                   &old_owner, DBUS_TYPE_STRING, &new_owner, DBUS_TYPE_INVALID))
            return PORTAL_WAITING;
        // The portal left the bus (or gave its name away): its answer will never come.
        bool gone = (name == portal || std::strcmp(name, PORTAL_NAME) == 0) && old_owner == portal;
        return gone ? PORTAL_ABSENT : PORTAL_WAITING;
    }
    if (!dbus_message_is_signal(m, "org.freedesktop.portal.Request", "Response") || !sender ||
        sender != portal || !dbus_message_get_path(m) || handle != dbus_message_get_path(m))
        return PORTAL_WAITING;
    // The portal's own answer ends the request whatever its shape: one that can't be read
    // is no dialog, and the next tool is asked.
    return read_response(m, path);
}

// Takes the dialog away when the launcher no longer waits for it; no answer is awaited.
void close_request(DBusConnection *c, const std::string &handle, const std::string &portal) {
    message_owner close;
    close.m = dbus_message_new_method_call(portal.c_str(), handle.c_str(),
                                           "org.freedesktop.portal.Request", "Close");
    if (!close.m) return;
    dbus_message_set_no_reply(close.m, TRUE);
    dbus_connection_send(c, close.m, nullptr);
    dbus_connection_flush(c);
}

std::string response_rule(const std::string &handle, const std::string &sender) {
    std::string rule = "type='signal',interface='org.freedesktop.portal.Request',"
                       "member='Response',path='" +
                       handle + "'";
    if (!sender.empty()) rule += ",sender='" + sender + "'";
    return rule;
}

// The answer comes as a signal once the player is done, however long that takes, unless
// the portal leaves the bus first or the launcher stops waiting.
int wait_for_answer(DBusConnection *c, const portal_request &r, const std::string &handle,
                    const std::string &portal, std::string *path,
                    std::chrono::steady_clock::time_point asked) {
    for (;;) {
        if (r.stop && r.stop->load()) {
            close_request(c, handle, portal);
            return PORTAL_CANCELLED;
        }
        if (r.give_up && r.give_up->load()) {
            close_request(c, handle, portal);
            return PORTAL_ABSENT;
        }
        if (!dbus_connection_read_write(c, 250)) return PORTAL_ABSENT; // the bus went
        while (DBusMessage *m = dbus_connection_pop_message(c)) {
            message_owner got{m};
            int result = read_message(m, handle, portal, path);
            if (result == PORTAL_CLOSED)
                return std::chrono::steady_clock::now() - asked < PORTAL_AT_ONCE ? PORTAL_ABSENT
                                                                                 : PORTAL_CANCELLED;
            if (result != PORTAL_WAITING) return result;
        }
    }
}

} // namespace

int portal_open_file(const portal_request &r, std::string *path) {
    DBusError error;
    dbus_error_init(&error);
    connection_owner conn;
    // A connection of this thread's own: the process may hold others. The address is read
    // each time (libdbus reads it once per process for its shared connection).
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) {
        conn.c = dbus_connection_open_private(address, &error);
        if (conn.c && !dbus_bus_register(conn.c, &error)) {
            dbus_connection_close(conn.c);
            dbus_connection_unref(conn.c);
            conn.c = nullptr;
        }
    } else {
        conn.c = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    }
    if (!conn.c) {
        dbus_error_free(&error);
        return PORTAL_ABSENT;
    }
    dbus_connection_set_exit_on_disconnect(conn.c, FALSE);
    std::random_device seed;
    std::string token = "vlmr" + std::to_string(seed() % 1000000000u);
    std::string handle = request_path(conn.c, token);
    // Listened for before the call, so that neither the answer nor the portal's leaving can
    // come unheard; the sender is known only from the call's reply.
    std::string match = response_rule(handle, "");
    std::string owner_rule = "type='signal',sender='" DBUS_SERVICE_DBUS
                             "',interface='" DBUS_INTERFACE_DBUS
                             "',member='NameOwnerChanged',arg0='" +
                             std::string(PORTAL_NAME) + "'";
    dbus_bus_add_match(conn.c, match.c_str(), &error);
    if (!dbus_error_is_set(&error)) dbus_bus_add_match(conn.c, owner_rule.c_str(), &error);
    if (dbus_error_is_set(&error)) {
        dbus_error_free(&error);
        return PORTAL_ABSENT;
    }
    message_owner call;
    call.m = dbus_message_new_method_call(PORTAL_NAME, "/org/freedesktop/portal/desktop",
                                          "org.freedesktop.portal.FileChooser", "OpenFile");
    if (!call.m) return PORTAL_ABSENT;
    static constexpr const char *PATTERNS[] = {"*.[nN][dD][sS]", "*.[zZ][iI][pP]", nullptr};
    DBusMessageIter args, options;
    const char *parent = r.parent.c_str(), *title = r.title.c_str();
    dbus_message_iter_init_append(call.m, &args);
    bool ok = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent) &&
              dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title) &&
              dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options) &&
              add_entry_string(&options, "handle_token", token.c_str()) &&
              add_entry_bool(&options, "modal", true) &&
              add_entry_filter(&options, r.filter_name.c_str(), PATTERNS) &&
              (r.folder.empty() || add_entry_folder(&options, r.folder)) &&
              dbus_message_iter_close_container(&args, &options);
    if (!ok) return PORTAL_ABSENT;
    message_owner reply;
    const auto asked = std::chrono::steady_clock::now();
    reply.m = dbus_connection_send_with_reply_and_block(conn.c, call.m, 10000, &error);
    if (!reply.m) {
        dbus_error_free(&error);
        return PORTAL_ABSENT; // no portal on this bus, an error, or no answer: the next tool
    }
    const char *sender = dbus_message_get_sender(reply.m);
    if (!sender || *sender != ':') return PORTAL_ABSENT;
    std::string portal = sender;
    // Older portals choose the request's path themselves: listen there instead.
    const char *returned = nullptr;
    if (dbus_message_get_args(reply.m, &error, DBUS_TYPE_OBJECT_PATH, &returned, DBUS_TYPE_INVALID))
        handle = returned;
    dbus_error_free(&error);
    // From now on only the portal's own signals are delivered (those already queued are
    // checked one by one).
    std::string portal_match = response_rule(handle, portal);
    dbus_bus_add_match(conn.c, portal_match.c_str(), nullptr);
    dbus_bus_remove_match(conn.c, match.c_str(), nullptr);
    return wait_for_answer(conn.c, r, handle, portal, path, asked);
}
