// UTF-8 and UTF-16 conversion, shared by every system's implementation.
#include "platform.h"

static constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one strict UTF-8 sequence at `i`; a bad byte yields U+FFFD and is consumed alone.
static char32_t decode_utf8(std::string_view s, size_t *i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(*i);
    int extra = b < 0x80             ? 0
                : (b & 0xE0) == 0xC0 ? 1
                : (b & 0xF0) == 0xE0 ? 2
                : (b & 0xF8) == 0xF0 ? 3
                                     : -1;
    ++*i;
    if (extra == 0) return b;
    if (extra < 0) return REPLACEMENT;
    char32_t c = b & (0x3F >> extra);
    size_t at = *i;
    for (int k = 0; k < extra; ++k, ++at) {
        if (at >= s.size() || (byte(at) & 0xC0) != 0x80) return REPLACEMENT;
        c = (c << 6) | (byte(at) & 0x3F);
    }
    static constexpr char32_t MIN[] = {0, 0x80, 0x800, 0x10000};
    if (c < MIN[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return REPLACEMENT;
    *i = at;
    return c;
}

std::u16string plat_utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c = decode_utf8(text, &i);
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

static void put_utf8(std::string *out, char32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string plat_utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = REPLACEMENT;
        }
        put_utf8(&out, c);
    }
    return out;
}

int plat_utf8_valid(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t at = i;
        if (decode_utf8(text, &i) != REPLACEMENT || i - at == 3) continue;
        // A bad sequence: only a lead byte whose continuations the end cut off is forgiven.
        size_t rest = at + 1;
        while (rest < text.size() && (static_cast<unsigned char>(text[rest]) & 0xC0) == 0x80)
            ++rest;
        unsigned char lead = static_cast<unsigned char>(text[at]);
        size_t need = (lead & 0xE0) == 0xC0   ? 2
                      : (lead & 0xF0) == 0xE0 ? 3
                      : (lead & 0xF8) == 0xF0 ? 4
                                              : 0;
        return rest == text.size() && need > rest - at ? 1 : 0;
    }
    return 1;
}

std::string plat_text_decode(std::string_view bytes, int *form) {
    auto starts = [&](std::string_view mark) { return bytes.starts_with(mark); };
    *form = starts("\xEF\xBB\xBF") ? PLAT_TEXT_UTF8_BOM
            : starts("\xFF\xFE")   ? PLAT_TEXT_UTF16LE
            : starts("\xFE\xFF")   ? PLAT_TEXT_UTF16BE
                                   : PLAT_TEXT_PLAIN;
    if (*form == PLAT_TEXT_PLAIN) return std::string(bytes);
    if (*form == PLAT_TEXT_UTF8_BOM) return std::string(bytes.substr(3));
    bool big = *form == PLAT_TEXT_UTF16BE;
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        auto lo = static_cast<unsigned char>(bytes[i + (big ? 1 : 0)]);
        auto hi = static_cast<unsigned char>(bytes[i + (big ? 0 : 1)]);
        units.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    if (bytes.size() % 2) units.push_back(static_cast<char16_t>(REPLACEMENT));
    return plat_utf16_to_utf8(units);
}

std::string plat_text_encode(std::string_view text, int form) {
    if (form == PLAT_TEXT_UTF8_BOM) return "\xEF\xBB\xBF" + std::string(text);
    if (form != PLAT_TEXT_UTF16LE && form != PLAT_TEXT_UTF16BE) return std::string(text);
    bool big = form == PLAT_TEXT_UTF16BE;
    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : plat_utf8_to_utf16(text)) {
        char lo = static_cast<char>(unit & 0xFF), hi = static_cast<char>(unit >> 8);
        out.push_back(big ? hi : lo);
        out.push_back(big ? lo : hi);
    }
    return out;
}
