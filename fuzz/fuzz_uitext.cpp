// A menu language file of any content, read the way the game reads lang/<language>.txt.
#include "fuzz_input.h"
#include "uitext.h"

#include <cstring>
#include <string>

#include <sys/stat.h>

static constexpr const char *FILES[] = {"lang/french.txt", "lang/german.txt", "lang/italian.txt",
                                        "lang/spanish.txt"};

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_enter_scratch();
    if (mkdir("lang", 0700) != 0) std::abort();
    return 0;
}

// The table stays a power of two that is at most half full, as its probing needs.
static void check_table() {
    unsigned count = ui_lang_count(), capacity = ui_lang_capacity();
    FUZZ_CHECK(capacity == 0 || (capacity >= 1024 && (capacity & (capacity - 1)) == 0));
    FUZZ_CHECK(2 * count <= capacity);
}

// The English text of an "en = " line with the file's escapes undone, as the lookups use it.
static std::string english_of(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    std::string out;
    for (size_t i = 5; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            c = line[++i];
            c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
        out += c;
    }
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int language = size ? 2 + data[size - 1] % 4 : 2;
    fuzz_write_file(FILES[language - 2], data, size);
    ui_lang_load(language);
    FUZZ_CHECK(ui_lang() == language);
    check_table();
    unsigned count = ui_lang_count();
    // Every English text looks up to itself or to a translation that is not empty.
    std::string text(reinterpret_cast<const char *>(data), size);
    for (size_t at = 0; at < text.size();) {
        size_t eol = text.find('\n', at);
        std::string line = text.substr(at, eol == std::string::npos ? eol : eol - at);
        at = eol == std::string::npos ? text.size() : eol + 1;
        if (line.compare(0, 5, "en = ") != 0 || line.find('\0') != std::string::npos) continue;
        std::string english = english_of(line);
        const char *got = ui_tr(english.c_str());
        FUZZ_CHECK(got == english.c_str() || (got != nullptr && *got));
        FUZZ_CHECK(ui_tr(english.c_str()) == got);
    }
    // Loading the same file again gives the same table.
    ui_lang_load(language);
    FUZZ_CHECK(ui_lang_count() == count);
    ui_lang_load(1);
    FUZZ_CHECK(ui_lang_count() == 0 && ui_lang() == 1);
    return 0;
}
