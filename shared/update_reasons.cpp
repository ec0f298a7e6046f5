// The reasons the update module gives for a failure, in English or in the caller's language.
#include "update.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

// Turns a short reason key into a message in the caller's error buffer. update_say looks the key
// up through update_reason_text, which tries the lookup installed by update_set_texts and falls
// back to this table, then formats the result with the caller's arguments. Each text is therefore
// a printf format: a translation must take the same conversions in the same order as the English
// one, such as two %lld for "net_cut". The installed lookup is the only state that changes.
const update_reason UPDATE_REASONS[] = {
    {"net_no_internet", "no internet access (WinHTTP %lu)"},
    {"net_unreachable", "can't reach GitHub (%lu)"},
    {"net_offline", "can't reach GitHub (are you online? error %lu)"},
    {"net_not_found", "not found on GitHub (is the repository public?)"},
    {"net_status", "GitHub answered %lu"},
    {"net_broke", "the download broke off (%lu)"},
    {"net_cut", "the download broke off (%lld of %lld bytes)"},
    {"net_too_big", "the download is too big"},
    {"net_memory", "out of memory"},
    {"net_disk", "couldn't write the download (disk full?)"},
    {"net_bad_address", "bad address"},
    {"net_test_source", "can't reach GitHub (test source)"},
    {"net_version", "the %s version couldn't be read"},
    {"net_version_github", "the %s version on GitHub couldn't be read"},
    {"net_not_zip", "GitHub didn't send a zip file"},
    {"net_folder_error", "couldn't write to the update folder (%lu)"},
    {"net_folder", "couldn't write to the update folder"},
    {"net_path_long", "path too long"},
    {"net_rate_limit", "GitHub's limit of calls for this hour is used up"},
    {"net_damaged", "the download was damaged"},
    {"net_refused", "the update holds something that won't be installed: %s"},
    {"arc_name", "its name leads out of the project"},
    {"arc_special", "a device, a pipe or a socket"},
    {"arc_link_out", "a link that leads out of the project (to %s)"},
    {"arc_link_loop", "a link that leads round in a loop or through too many links (to %s)"},
    {"arc_under_link", "it would be written through a link"},
    {"arc_too_big", "the update would unpack to more than 2 GB"},
    {"arc_lies", "it holds more than its header says"},
    {"arc_method", "it is packed in a way the launcher can't check"},
    {"arc_headers", "its two headers don't agree"},
    {"arc_name_line", "its name holds a line break"},
    {"arc_name_long", "a part of its name is too long for this system"},
    {"arc_name_char", "its name holds \"%s\", which Windows doesn't allow in names"},
    {"arc_name_end", "a part of its name ends in a dot or a space, which Windows drops"},
    {"arc_name_device", "its name holds \"%s\", a device name on Windows"},
    {"arc_name_case", "it differs only in letter case from %s"},
};
const int UPDATE_REASON_COUNT = sizeof UPDATE_REASONS / sizeof UPDATE_REASONS[0];

// Set before the first fetch, read by whichever thread fetches.
static std::atomic<update_text_lookup> g_lookup{nullptr};

void update_set_texts(update_text_lookup lookup) {
    // Pairs with the acquire load in update_reason_text: a thread that sees the new lookup also
    // sees what was written before it was set.
    g_lookup.store(lookup, std::memory_order_release);
}

static const char *english(const char *key) {
    for (const update_reason &r : UPDATE_REASONS)
        if (std::strcmp(r.key, key) == 0) return r.english;
    // An unknown key is its own text, so the result is not null and can go straight to vsnprintf.
    return key;
}

const char *update_reason_text(const char *key) {
    update_text_lookup lookup = g_lookup.load(std::memory_order_acquire);
    // A lookup that doesn't know the key hands it back, or nothing: English then.
    const char *text = lookup ? lookup(key) : nullptr;
    // This compares pointers, not characters: a lookup that returns its own copy of an unknown key
    // would have that copy shown instead of the English.
    return text && text != key && text[0] ? text : english(key);
}

// Returns 0 on both paths, so a function that reports failure as 0 can return this call directly.
// A message longer than the buffer is cut to fit and still terminated.
int update_say(char *err, size_t err_size, const char *key, ...) {
    if (!err || err_size == 0) return 0;
    va_list args;
    va_start(args, key);
    std::vsnprintf(err, err_size, update_reason_text(key), args);
    va_end(args);
    return 0;
}
