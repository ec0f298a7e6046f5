// The news panel's readers on any text: GitHub's release list, one JSON string and a notes
// file's title.
#include "fuzz_input.h"
#include "core/news.h"

#include <cstring>
#include <string_view>

static bool terminated(const char *field, size_t size) {
    return std::memchr(field, 0, size) != nullptr;
}

static void check_releases(const char *text) {
    news_item items[6];
    std::memset(items, 0x5a, sizeof items);
    int n = news_from_github(text, items, 6);
    FUZZ_CHECK(n >= 0 && n <= 6);
    for (int i = 0; i < n; ++i) {
        const news_item &it = items[i];
        FUZZ_CHECK(terminated(it.tag, sizeof it.tag) && terminated(it.date, sizeof it.date) &&
                   terminated(it.title, sizeof it.title));
        // The tag names a notes file, so it must stay inside the notes folder.
        std::string_view tag = it.tag;
        FUZZ_CHECK(tag.starts_with('v') && tag.find_first_of("/\\:") == std::string_view::npos &&
                   tag.find("..") == std::string_view::npos);
        FUZZ_CHECK(it.title[0] != 0);
    }
}

static void check_string(const char *text, size_t size, size_t out_size) {
    char out[64];
    std::memset(out, 0x5a, sizeof out);
    const char *cursor = text;
    json_string(&cursor, out, out_size);
    FUZZ_CHECK(cursor >= text && cursor <= text + size);
    if (out_size > 0) FUZZ_CHECK(std::strlen(out) < out_size);
    const char *skipped = text;
    json_string(&skipped, nullptr, 0);
    FUZZ_CHECK(skipped == cursor);
}

static void check_title(const char *text, size_t title_size) {
    char title[160];
    std::memset(title, 0x5a, sizeof title);
    int got = news_title_from_notes(text, title, title_size);
    bool blank = text[std::strspn(text, " \t\r\n")] == 0;
    FUZZ_CHECK(got == (blank ? 0 : 1));
    if (got) {
        FUZZ_CHECK(std::strlen(title) < title_size);
        FUZZ_CHECK(std::strchr(title, '\n') == nullptr);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto text = fuzz_text(data, size);
    size_t len = std::strlen(text.get());
    check_releases(text.get());
    size_t out_size = size ? data[0] % 65 : 0;
    check_string(text.get(), len, out_size);
    check_title(text.get(), size ? 1 + data[size - 1] % 160 : 160);
    return 0;
}
