// UTF-8 stepping and the cutting of a text too wide for its room, on any bytes.
#include "fuzz_input.h"
#include "platform.h"
#include "ui/ui.h"

#include <cstring>
#include <string>
#include <vector>

static SDL_Renderer *g_renderer;
static bool g_fonts;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // A small software canvas: the glyphs are drawn, but nearly all of them fall outside it.
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ABGR8888);
    g_renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    g_fonts = g_renderer && ui_init(g_renderer);
    if (!g_fonts)
        std::fprintf(stderr, "fuzz_utf8: no fonts/ in the working folder, cutting is skipped\n");
    return 0;
}

// The code points of a text that is valid UTF-8, each with its bytes; false for any other.
static bool decode(const std::string &s, std::vector<std::string> *chars,
                   std::vector<uint32_t> *points) {
    std::u16string wide = plat_utf8_to_utf16(s);
    if (plat_utf16_to_utf8(wide) != s) return false;
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF) c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        points->push_back(c);
    }
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        chars->push_back(s.substr(i, n));
        i += n;
    }
    return true;
}

static void check_stepping(const char *text, const std::vector<uint32_t> *valid) {
    size_t k = 0;
    for (const char *p = text; *p;) {
        const char *q = p;
        uint32_t c = ui_utf8_next(&q);
        // One step takes one to four bytes and never passes the end of the text.
        FUZZ_CHECK(q > p && q - p <= 4);
        FUZZ_CHECK(std::memchr(p, 0, static_cast<size_t>(q - p)) == nullptr);
        if (valid) FUZZ_CHECK(k < valid->size() && (*valid)[k] == c);
        ++k;
        p = q;
    }
    if (valid) FUZZ_CHECK(k == valid->size());
}

// The cut text is a head of whole characters followed by "…": its width is one of those.
static void check_cut(int face, float size, float max_width, const char *text,
                      const std::vector<std::string> *chars) {
    float full = ui_text_width(face, size, text);
    float got = ui_text(face, size, 0, 0, 0xffffffff, text, max_width, ALIGN_LEFT);
    SDL_RenderFlush(g_renderer);
    if (full <= max_width) {
        FUZZ_CHECK(got == full);
        return;
    }
    float ellipsis = ui_text_width(face, size, "\xE2\x80\xA6");
    FUZZ_CHECK(got <= max_width || got == ellipsis);
    if (!chars) return;
    // Measured whole: a mark joined to the character before it draws nothing there.
    std::string head;
    bool found = ellipsis == got;
    for (const std::string &c : *chars) {
        head += c;
        found = found || ui_text_width(face, size, head.c_str()) + ellipsis == got;
    }
    FUZZ_CHECK(found);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto text = fuzz_text(data, size);
    std::string s = text.get();
    std::vector<std::string> chars;
    std::vector<uint32_t> points;
    bool valid = decode(s, &chars, &points);
    check_stepping(text.get(), valid ? &points : nullptr);
    if (!g_fonts || size < 3) return 0;
    static constexpr float SIZES[] = {8, 12.5f, 13.5f, 16};
    int face = data[0] & 1 ? FACE_NUNITO : FACE_MARCELLUS;
    float font_size = SIZES[(data[0] >> 1) % 4];
    float max_width = 1 + static_cast<float>(data[1] | data[2] << 8) / 64;
    auto rest = fuzz_text(data + 3, size - 3);
    std::string body = rest.get();
    std::vector<std::string> body_chars;
    std::vector<uint32_t> body_points;
    bool body_valid = decode(body, &body_chars, &body_points);
    check_cut(face, font_size, max_width, rest.get(), body_valid ? &body_chars : nullptr);
    return 0;
}
