// The version file's parser and the version order on any text.
#include "fuzz_input.h"
#include "update.h"

#include <cstring>
#include <string>

static bool version_char(char c) {
    return std::strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._", c) &&
           c != 0;
}

static void check_order(const char *a, const char *b) {
    FUZZ_CHECK(!update_newer(a, a));
    FUZZ_CHECK(!(update_newer(a, b) && update_newer(b, a)));
    int64_t ka = version_key(a), kb = version_key(b);
    FUZZ_CHECK(update_newer(a, b) == (ka > kb ? 1 : 0));
    FUZZ_CHECK((ka == -1) >= (a[0] != 'v' && a[0] != 'V'));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto text = fuzz_text(data, size);
    // A buffer of exactly the documented size, so that a write past it is caught.
    std::unique_ptr<char[]> out(new char[VERSION_TEXT_SIZE]);
    if (parse_version(text.get(), out.get())) {
        size_t n = std::strlen(out.get());
        FUZZ_CHECK(n >= 2 && n < VERSION_TEXT_SIZE && out[0] == 'v');
        for (size_t i = 0; i < n; ++i) FUZZ_CHECK(version_char(out[i]));
    } else {
        FUZZ_CHECK(std::memchr(out.get(), 0, VERSION_TEXT_SIZE) != nullptr);
    }
    // The first line and the rest stand for two version texts being compared.
    std::string all = text.get();
    size_t eol = all.find('\n');
    std::string a = all.substr(0, eol);
    std::string b = eol == std::string::npos ? "" : all.substr(eol + 1);
    check_order(a.c_str(), b.c_str());
    check_order(out.get(), a.c_str());
    return 0;
}
