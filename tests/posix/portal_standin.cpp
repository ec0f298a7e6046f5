// A stand-in for the desktop portal's file chooser on a private session bus, for the picker
// tests: answers one OpenFile as told, and writes down what it was asked.
//
//   portal-standin RECORD ANSWER
//
// ANSWER: "choose URI" (response 0 with that URI), "cancel" (1), "close" (2 a second later,
// as the dialog's close box or Escape gives it), "broken" (2 at once: a portal whose dialog
// couldn't start), "response N" (an unknown N), "error" (an error reply to the call),
// "shape SIG" (response 0 whose results have the wrong type SIG: a{ss}, a{uv}, a{tv}, or
// "uris-s": "uris" a single string), "stranger" (another client sends a wrong-typed and a
// well-formed Response to the request first, then the portal answers "choose
// file:///roms/real.nds") or "silent" (takes the request and never answers, until killed).
// RECORD gets "ready" once the name is taken, then one line per thing asked: parent, title,
// token, modal, folder and each filter pattern, then "answered" or "silent".
#include <dbus/dbus.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

static void note(const char *record, const std::string &line) {
    FILE *f = std::fopen(record, "a");
    if (!f) return;
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
}

// Reads the options a{sv} of the call into the record; the token comes back.
static std::string read_options(DBusMessageIter *options, const char *record) {
    std::string token;
    DBusMessageIter entry, value, inner, item, pattern;
    while (dbus_message_iter_get_arg_type(options) == DBUS_TYPE_DICT_ENTRY) {
        dbus_message_iter_recurse(options, &entry);
        const char *key = "";
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &value);
        std::string k = key;
        if (k == "handle_token") {
            const char *t = "";
            dbus_message_iter_get_basic(&value, &t);
            token = t;
            note(record, "token " + token);
        } else if (k == "modal") {
            dbus_bool_t b = FALSE;
            dbus_message_iter_get_basic(&value, &b);
            note(record, std::string("modal ") + (b ? "true" : "false"));
        } else if (k == "current_folder") {
            const char *bytes = nullptr;
            int n = 0;
            dbus_message_iter_recurse(&value, &inner);
            dbus_message_iter_get_fixed_array(&inner, &bytes, &n);
            note(record, "folder " + std::string(bytes, n > 0 ? n - 1 : 0));
        } else if (k == "filters") {
            // a(sa(us))
            dbus_message_iter_recurse(&value, &inner);
            while (dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_STRUCT) {
                DBusMessageIter filter;
                dbus_message_iter_recurse(&inner, &filter);
                const char *name = "";
                dbus_message_iter_get_basic(&filter, &name);
                note(record, std::string("filter ") + name);
                dbus_message_iter_next(&filter);
                dbus_message_iter_recurse(&filter, &item);
                while (dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_STRUCT) {
                    dbus_message_iter_recurse(&item, &pattern);
                    dbus_message_iter_next(&pattern);
                    const char *glob = "";
                    dbus_message_iter_get_basic(&pattern, &glob);
                    note(record, std::string("pattern ") + glob);
                    dbus_message_iter_next(&item);
                }
                dbus_message_iter_next(&inner);
            }
        }
        dbus_message_iter_next(options);
    }
    return token;
}

// One entry of the results: the key and value appended as their types say.
static void add_uris_entry(DBusMessageIter *results, int key_type, const void *key,
                           const char *value_sig, const char *uri) {
    DBusMessageIter entry, variant, uris;
    dbus_message_iter_open_container(results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, key_type, key);
    if (value_sig[0] == 'v') {
        bool list = std::strcmp(value_sig, "v:as") == 0;
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, list ? "as" : "s", &variant);
        if (list) {
            dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
            dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &uri);
            dbus_message_iter_close_container(&variant, &uris);
        } else {
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &uri);
        }
        dbus_message_iter_close_container(&entry, &variant);
    } else {
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &uri);
    }
    dbus_message_iter_close_container(results, &entry);
}

// A Response with `code` and one "uris" entry whose key and value have the types of `shape`
// (a{sv} as the portal sends it unless told otherwise).
static void respond(DBusConnection *c, const std::string &path, dbus_uint32_t code,
                    const std::string &shape, const std::string &uri) {
    DBusMessage *signal =
        dbus_message_new_signal(path.c_str(), "org.freedesktop.portal.Request", "Response");
    DBusMessageIter args, results;
    dbus_message_iter_init_append(signal, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
    const char *key = "uris", *u = uri.c_str();
    // a key that would be read as an address if taken for a string
    dbus_uint32_t small = 0x41414141;
    dbus_uint64_t large = 0x4141414141414141ull;
    if (shape == "a{ss}") {
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{ss}", &results);
        add_uris_entry(&results, DBUS_TYPE_STRING, &key, "s", u);
    } else if (shape == "a{uv}") {
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{uv}", &results);
        add_uris_entry(&results, DBUS_TYPE_UINT32, &small, "v:as", u);
    } else if (shape == "a{tv}") {
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{tv}", &results);
        add_uris_entry(&results, DBUS_TYPE_UINT64, &large, "v:as", u);
    } else {
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &results);
        if (!uri.empty())
            add_uris_entry(&results, DBUS_TYPE_STRING, &key, shape == "uris-s" ? "v:s" : "v:as", u);
    }
    dbus_message_iter_close_container(&args, &results);
    dbus_connection_send(c, signal, nullptr);
    dbus_connection_flush(c);
    dbus_message_unref(signal);
}

// Another client of the session bus, as any program could be.
static DBusConnection *stranger() {
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) return nullptr;
    DBusConnection *c = dbus_connection_open_private(address, nullptr);
    if (c && !dbus_bus_register(c, nullptr)) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return nullptr;
    }
    return c;
}

// Answers the request at `path` as ANSWER says; false for "silent".
static bool answer_request(DBusConnection *c, const std::string &path, const std::string &answer) {
    if (answer.starts_with("choose ")) {
        respond(c, path, 0, "", answer.substr(7));
    } else if (answer == "cancel" || answer == "broken") {
        respond(c, path, answer == "cancel" ? 1 : 2, "", "");
    } else if (answer == "close") {
        std::this_thread::sleep_for(std::chrono::seconds(1)); // a player's hand
        respond(c, path, 2, "", "");
    } else if (answer.starts_with("response ")) {
        respond(c, path, static_cast<dbus_uint32_t>(std::stoul(answer.substr(9))), "", "");
    } else if (answer.starts_with("shape ")) {
        respond(c, path, 0, answer.substr(6), "file:///roms/shaped.nds");
    } else if (answer == "stranger") {
        if (DBusConnection *other = stranger()) {
            respond(other, path, 0, "a{tv}", "file:///roms/stranger.nds");
            respond(other, path, 0, "", "file:///roms/stranger.nds");
            dbus_connection_close(other);
            dbus_connection_unref(other);
        }
        respond(c, path, 0, "", "file:///roms/real.nds");
    } else {
        return false;
    }
    return true;
}

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    const char *record = argv[1];
    std::string answer = argv[2];
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *c = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (!c) return 1;
    // The stand-in of a case before may still be leaving the bus: its name comes free soon,
    // however busy the machine (two minutes only bound a hang).
    int owner = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (owner != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER &&
           std::chrono::steady_clock::now() < until) {
        owner = dbus_bus_request_name(c, "org.freedesktop.portal.Desktop",
                                      DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
        dbus_error_free(&error);
        if (owner != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) dbus_connection_read_write(c, 50);
    }
    if (owner != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) return 1;
    note(record, "ready");
    // The call comes at once; two minutes only bound a stand-in whose test went wrong.
    until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until && dbus_connection_read_write(c, 100)) {
        while (DBusMessage *m = dbus_connection_pop_message(c)) {
            if (!dbus_message_is_method_call(m, "org.freedesktop.portal.FileChooser", "OpenFile")) {
                dbus_message_unref(m);
                continue;
            }
            DBusMessageIter args, options;
            const char *parent = "", *title = "";
            dbus_message_iter_init(m, &args);
            dbus_message_iter_get_basic(&args, &parent);
            dbus_message_iter_next(&args);
            dbus_message_iter_get_basic(&args, &title);
            dbus_message_iter_next(&args);
            dbus_message_iter_recurse(&args, &options);
            note(record, std::string("parent ") + parent);
            note(record, std::string("title ") + title);
            std::string token = read_options(&options, record);
            std::string sender = dbus_message_get_sender(m);
            sender.erase(0, 1);
            for (char &ch : sender)
                if (ch == '.') ch = '_';
            std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
            DBusMessage *reply;
            if (answer == "error") {
                reply = dbus_message_new_error(m, "org.freedesktop.portal.Error.Failed",
                                               "no file chooser here");
            } else {
                reply = dbus_message_new_method_return(m);
                const char *p = path.c_str();
                dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &p, DBUS_TYPE_INVALID);
            }
            dbus_connection_send(c, reply, nullptr);
            dbus_connection_flush(c);
            dbus_message_unref(reply);
            dbus_message_unref(m);
            if (answer == "error" || answer_request(c, path, answer)) {
                note(record, "answered");
                return 0;
            }
            note(record, "silent");
            // Stays on the bus, the request taken, until the test ends it.
            while (dbus_connection_read_write(c, -1))
                while (DBusMessage *ignored = dbus_connection_pop_message(c))
                    dbus_message_unref(ignored);
            return 0;
        }
    }
    return 1;
}
