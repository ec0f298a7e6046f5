// The settings.ini store on any text: reading every key the launcher uses, then setting one.
#include "fuzz_input.h"
#include "core/ini.h"
#include "core/lstate.h"

#include <cstring>
#include <optional>
#include <string>

static constexpr const char *KEYS[] = {"settings_version", "mode",         "language",
                                       "hd_pack_download", "update_check", "volume",
                                       "fullscreen",       "size",         "enhanced"};

// The value set below: the input's last line without line ends and blanks at either end,
// which is what ini_get can give back.
static std::string value_from(const char *text) {
    const char *last = std::strrchr(text, '\n');
    std::string v = last ? last + 1 : text;
    std::string out;
    for (char c : v)
        if (c != '\r' && c != '\n') out += c;
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    size_t start = out.find_first_not_of(" \t");
    return start == std::string::npos ? "" : out.substr(start);
}

// ini_get through a buffer of exactly `capacity` bytes; nothing when no line sets the key
// (not a text standing for it: any text can be a value).
static std::optional<std::string> get(const char *text, const char *key, size_t capacity) {
    std::unique_ptr<char[]> buf(new char[capacity]);
    if (!ini_get(text, key, buf.get(), capacity)) return std::nullopt;
    FUZZ_CHECK(std::memchr(buf.get(), 0, capacity) != nullptr);
    return std::string(buf.get());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto text = fuzz_text(data, size);
    const char *t = text.get();
    size_t capacity = size ? 1 + data[0] % 40 : 1;
    std::optional<std::string> before[std::size(KEYS)];
    for (size_t i = 0; i < std::size(KEYS); ++i) {
        before[i] = get(t, KEYS[i], size + 1);
        std::optional<std::string> cut = get(t, KEYS[i], capacity);
        FUZZ_CHECK(before[i].has_value() == cut.has_value());
        if (!before[i]) continue;
        FUZZ_CHECK(before[i]->starts_with(*cut));
        // A value never holds its line's end nor the blanks around it.
        const std::string &v = *before[i];
        if (!v.empty()) {
            FUZZ_CHECK(v.find('\n') == std::string::npos);
            FUZZ_CHECK(v.back() != '\r' && v.back() != ' ' && v.back() != '\t');
            FUZZ_CHECK(v.front() != ' ' && v.front() != '\t');
        }
    }
    lstate s = {};
    lstate_settings(t, &s);

    size_t which = size ? data[size - 1] % std::size(KEYS) : 0;
    std::string value = value_from(t);
    ini_text updated(ini_set(t, KEYS[which], value.c_str()));
    FUZZ_CHECK(updated != nullptr);
    // The key now reads back as the value, and no other key changed.
    size_t whole = std::strlen(updated.get()) + 1;
    for (size_t i = 0; i < std::size(KEYS); ++i)
        FUZZ_CHECK(get(updated.get(), KEYS[i], whole) ==
                   (i == which ? std::optional<std::string>(value) : before[i]));
    // Setting the same value again changes nothing.
    ini_text again(ini_set(updated.get(), KEYS[which], value.c_str()));
    FUZZ_CHECK(again && std::strcmp(again.get(), updated.get()) == 0);
    return 0;
}
