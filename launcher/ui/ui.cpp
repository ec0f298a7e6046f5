// Fonts, text, pictures and screenshots on the toolkit's renderer.
#include "ui/ui.h"
#include "platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stb_image.h>
#include <stb_image_write.h>
#include <stb_truetype.h>
#include <string>

static constexpr int ATLAS = 1024;
static constexpr int LATIN_FIRST = 32;
static constexpr int LATIN_COUNT = 224;
static constexpr int MAX_FACES = 32;
static constexpr int TRUNC_BUF = 512;
// Code points beyond Latin-1 that every face carries.
static constexpr int EXTRA[] = {0x2026, 0x2192, 0x25BE, 0x2013, 0x2014, 0x2018, 0x2019,
                                0x201C, 0x201D, 0x2022, 0x2039, 0x203A, 0x0152, 0x0153};
static constexpr int EXTRA_COUNT = sizeof EXTRA / sizeof EXTRA[0];
static constexpr const char *FONT_FILES[2] = {"fonts/Marcellus.ttf", "fonts/Nunito.ttf"};

struct face_slot {
    int face_id;
    int px;
    SDL_Texture *texture; // ATLAS wide, as high as the packed glyphs reach
    stbtt_packedchar latin[LATIN_COUNT];
    stbtt_packedchar extra[EXTRA_COUNT];
    float ascent;
};

struct glyph_ref {
    const stbtt_packedchar *range;
    int index;
};

static SDL_Renderer *R = nullptr;
// Font files by face number; face 2 shares face 1's buffer. Read once, kept for the run.
static unsigned char *g_ttf[3] = {};
static face_slot g_faces[MAX_FACES];
static int g_nfaces = 0;
static ui_stats g_stats = {};

unsigned char *ui_read_all(const char *path, int *size) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path, "rb"), std::fclose);
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return nullptr;
    long n = std::ftell(f.get());
    if (n < 1 || n > 0x1FFFFFF || std::fseek(f.get(), 0, SEEK_SET) != 0) return nullptr;
    auto *buf = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(n)));
    if (!buf) return nullptr;
    if (std::fread(buf, 1, static_cast<size_t>(n), f.get()) != static_cast<size_t>(n)) {
        std::free(buf);
        return nullptr;
    }
    if (size) *size = static_cast<int>(n);
    return buf;
}

int ui_init(SDL_Renderer *renderer) {
    // Atlases belong to the renderer they were made on.
    if (R != renderer) ui_forget_fonts();
    R = renderer;
    SDL_SetRenderDrawBlendMode(R, SDL_BLENDMODE_BLEND);
    for (int i = 0; i < 2; ++i) {
        if (g_ttf[i]) continue;
        g_ttf[i] = ui_read_all(FONT_FILES[i], nullptr);
        if (!g_ttf[i]) {
            char up[64];
            std::snprintf(up, sizeof up, "../%s", FONT_FILES[i]);
            g_ttf[i] = ui_read_all(up, nullptr);
        }
    }
    g_ttf[2] = g_ttf[1];
    return g_ttf[0] && g_ttf[1] ? 1 : 0;
}

void ui_forget_fonts() {
    for (int i = 0; i < g_nfaces; ++i) SDL_DestroyTexture(g_faces[i].texture);
    g_nfaces = 0;
    g_stats.faces = 0;
    g_stats.atlas_bytes = 0;
}

static int round_px(float size) {
    float v = size + 0.5f;
    if (!(v >= 6)) return 6; // also NaN
    if (v >= 160) return 160;
    return static_cast<int>(v);
}

// The rows the packed glyphs reach, with the packer's padding below the lowest, rounded up to
// a power of two: a renderer that samples at height-relative places then lands exactly where
// it did in the whole atlas, so the glyphs keep their pixels.
static int rows_used(const face_slot *slot) {
    int bottom = 0;
    // A glyph the font lacks has an empty box, placed far outside the bitmap.
    auto reach = [&bottom](const stbtt_packedchar &c) {
        if (c.x1 > c.x0 && c.y1 > c.y0) bottom = std::max<int>(bottom, c.y1);
    };
    for (const stbtt_packedchar &c : slot->latin) reach(c);
    for (const stbtt_packedchar &c : slot->extra) reach(c);
    int rows = 1;
    while (rows < bottom + 1 && rows < ATLAS) rows *= 2;
    return rows;
}

// Packs the 238 glyphs into an 8-bit coverage bitmap; the packer's result is not checked,
// since a glyph that doesn't fit keeps an all-zero record and simply draws nothing.
static void pack_glyphs(face_slot *slot, unsigned char *bitmap) {
    stbtt_pack_context pc;
    stbtt_PackBegin(&pc, bitmap, ATLAS, ATLAS, 0, 1, nullptr);
    stbtt_PackSetOversampling(&pc, slot->px < 40 ? 2 : 1, 1);
    stbtt_pack_range ranges[2] = {};
    ranges[0].font_size = static_cast<float>(slot->px);
    ranges[0].first_unicode_codepoint_in_range = LATIN_FIRST;
    ranges[0].num_chars = LATIN_COUNT;
    ranges[0].chardata_for_range = slot->latin;
    ranges[1].font_size = static_cast<float>(slot->px);
    ranges[1].array_of_unicode_codepoints = const_cast<int *>(EXTRA);
    ranges[1].num_chars = EXTRA_COUNT;
    ranges[1].chardata_for_range = slot->extra;
    stbtt_PackFontRanges(&pc, g_ttf[slot->face_id], 0, ranges, 2);
    stbtt_PackEnd(&pc);
}

// Only the rows that hold glyphs become texture: most sizes use a tenth of the bitmap.
static SDL_Texture *atlas_texture(const unsigned char *bitmap, int rows) {
    std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[ATLAS * rows]);
    if (!pixels) return nullptr;
    for (int i = 0; i < ATLAS * rows; ++i)
        pixels[i] = 0x00FFFFFFu | (static_cast<uint32_t>(bitmap[i]) << 24);
    SDL_Texture *t =
        SDL_CreateTexture(R, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, ATLAS, rows);
    if (!t) return nullptr;
    g_stats.atlas_bytes += 4L * ATLAS * rows;
    SDL_UpdateTexture(t, nullptr, pixels.get(), ATLAS * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

static face_slot *face(int face_number, float size) {
    if (face_number < 0 || face_number > 2 || !g_ttf[face_number] || !R) return nullptr;
    int px = round_px(size);
    // Keyed on the font data: the faux-bold face is the regular one drawn twice.
    for (int i = 0; i < g_nfaces; ++i)
        if (g_ttf[g_faces[i].face_id] == g_ttf[face_number] && g_faces[i].px == px)
            return &g_faces[i];
    // A full cache is dropped whole: the screen asks for few sizes, and all of them again
    // after a resize.
    if (g_nfaces == MAX_FACES) ui_forget_fonts();
    face_slot *slot = &g_faces[g_nfaces];
    *slot = face_slot{};
    slot->face_id = face_number;
    slot->px = px;
    // calloc: a block this large comes zeroed from the system, and only the rows the glyphs
    // are drawn into are ever touched.
    std::unique_ptr<unsigned char, void (*)(void *)> bitmap(
        static_cast<unsigned char *>(std::calloc(ATLAS, ATLAS)), std::free);
    if (!bitmap) return nullptr;
    pack_glyphs(slot, bitmap.get());
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, g_ttf[face_number], 0)) return nullptr;
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    slot->ascent = static_cast<float>(ascent) * stbtt_ScaleForPixelHeight(&info, px);
    slot->texture = atlas_texture(bitmap.get(), rows_used(slot));
    if (!slot->texture) return nullptr;
    g_stats.faces = ++g_nfaces;
    return slot;
}

uint32_t ui_utf8_next(const char **cursor) {
    auto *p = reinterpret_cast<const unsigned char *>(*cursor);
    unsigned char b = *p;
    int more;
    uint32_t c;
    if (b < 0x80) {
        *cursor += 1;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        more = 1, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        more = 2, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        more = 3, c = b & 0x07;
    } else {
        *cursor += 1;
        return '?';
    }
    ++p;
    for (int i = 0; i < more; ++i, ++p) {
        // A broken sequence ends at the offending byte, which then starts the next character.
        if ((*p & 0xC0) != 0x80) {
            *cursor = reinterpret_cast<const char *>(p);
            return '?';
        }
        c = (c << 6) | (*p & 0x3F);
    }
    *cursor = reinterpret_cast<const char *>(p);
    return c;
}

static glyph_ref glyph(const face_slot *f, uint32_t c) {
    if (c >= 32 && c <= 255) return {f->latin, static_cast<int>(c - LATIN_FIRST)};
    for (int i = 0; i < EXTRA_COUNT; ++i)
        if (static_cast<uint32_t>(EXTRA[i]) == c) return {f->extra, i};
    return {f->latin, '?' - LATIN_FIRST};
}

// Marks that belong to the character before them and draw nothing of their own: combining
// marks, variation selectors (the emoji form of a pencil), joiners and other format
// characters, skin tones, tags.
static bool zero_width(uint32_t c) {
    static constexpr uint32_t RANGES[][2] = {
        {0x0300, 0x036F},   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},   {0x200B, 0x200F},
        {0x202A, 0x202E},   {0x2060, 0x2064}, {0x20D0, 0x20FF},   {0xFE00, 0xFE0F},
        {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF}, {0x1F3FB, 0x1F3FF}, {0xE0000, 0xE007F},
        {0xE0100, 0xE01EF},
    };
    for (const auto &r : RANGES)
        if (c >= r[0] && c <= r[1]) return true;
    return false;
}

namespace {
// The characters of a text as they are drawn: each code point the fonts lack is one "?",
// but the marks above, a code point joined to the one before (after U+200D) and the second
// half of a flag (two regional indicators) draw nothing.
struct text_walk {
    const char *p;
    bool joined = false;
    bool flag_open = false;

    // false at the end; else the next code point, or 0 for one that draws nothing
    bool next(uint32_t *out) {
        if (!*p) return false;
        uint32_t c = ui_utf8_next(&p);
        bool joins = joined;
        joined = c == 0x200D;
        bool regional = c >= 0x1F1E6 && c <= 0x1F1FF;
        bool second_half = regional && flag_open;
        flag_open = regional && !flag_open;
        *out = zero_width(c) || joins || second_half ? 0 : c;
        return true;
    }
};
} // namespace

static float advance(const face_slot *f, uint32_t c) {
    if (c == 0) return 0;
    glyph_ref g = glyph(f, c);
    return g.range[g.index].xadvance;
}

static float width_of(const face_slot *f, const char *s) {
    float w = 0;
    text_walk walk{s};
    for (uint32_t c; walk.next(&c);) w += advance(f, c);
    return w;
}

float ui_text_width(int face_number, float size, const char *s) {
    if (!s || !*s) return 0;
    const face_slot *f = face(face_number, size);
    return f ? width_of(f, s) : 0;
}

// Keeps the longest head of `s` that fits `max_width` together with "…", in `out`.
static void truncate_text(const face_slot *f, const char *s, float max_width,
                          char (&out)[TRUNC_BUF]) {
    float e = advance(f, 0x2026);
    float sum = 0;
    const char *p = s;
    text_walk walk{s};
    for (uint32_t c; walk.next(&c);) {
        sum += advance(f, c);
        if (sum + e > max_width || walk.p - s > TRUNC_BUF - 5) break;
        p = walk.p;
    }
    size_t kept = static_cast<size_t>(p - s);
    std::memcpy(out, s, kept);
    // No space before the ellipsis, nor a joiner, which would join the ellipsis to its emoji.
    for (bool more = true; more;) {
        more = false;
        if (kept > 0 && out[kept - 1] == ' ') --kept, more = true;
        if (kept >= 3 && std::memcmp(out + kept - 3, "\xE2\x80\x8D", 3) == 0)
            kept -= 3, more = true;
    }
    std::memcpy(out + kept, "\xE2\x80\xA6", 4);
}

static void draw_glyphs(const face_slot *f, float x, float baseline, const char *s) {
    float pen_x = x, pen_y = baseline;
    text_walk walk{s};
    for (uint32_t c; walk.next(&c);) {
        if (c == 0) continue;
        glyph_ref g = glyph(f, c);
        stbtt_aligned_quad q;
        stbtt_GetPackedQuad(g.range, ATLAS, ATLAS, g.index, &pen_x, &pen_y, &q, 0);
        // The glyph's box in the atlas as packed, whatever height the texture was cut to.
        const stbtt_packedchar &b = g.range[g.index];
        SDL_Rect src = {b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
        if (src.w <= 0 || src.h <= 0) continue;
        SDL_FRect dst = {q.x0, q.y0, q.x1 - q.x0, q.y1 - q.y0};
        SDL_RenderCopyF(R, f->texture, &src, &dst);
        ++g_stats.glyphs;
    }
}

float ui_bold_offset(int face, float size) {
    return face == FACE_NUNITO_BOLD ? std::max(0.6f, static_cast<float>(round_px(size)) / 26.0f)
                                    : 0.0f;
}

float ui_text(int face_number, float size, float x, float y, uint32_t colour, const char *s,
              float max_width, int align) {
    if (!s) return 0;
    const face_slot *f = face(face_number, size);
    if (!f) return 0;
    float w = width_of(f, s);
    char cut[TRUNC_BUF];
    if (max_width > 0 && w > max_width) {
        truncate_text(f, s, max_width, cut);
        s = cut;
        w = width_of(f, s);
    }
    if (align == ALIGN_CENTER) x -= w / 2;
    if (align == ALIGN_RIGHT) x -= w;
    SDL_SetTextureColorMod(f->texture, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    SDL_SetTextureAlphaMod(f->texture, (colour >> 24) & 0xFF);
    float bold = ui_bold_offset(face_number, size);
    g_stats.last_bold = bold;
    for (int pass = 0; pass < (bold > 0 ? 2 : 1); ++pass)
        draw_glyphs(f, x + pass * bold, y + f->ascent, s);
    return w + bold;
}

unsigned char *ui_decode_picture(const void *data, int length, int *width, int *height) {
    if (!data || length <= 0) return nullptr;
    int w = 0, h = 0, comp = 0;
    stbi_uc *pixels =
        stbi_load_from_memory(static_cast<const stbi_uc *>(data), length, &w, &h, &comp, 4);
    if (!pixels) return nullptr;
    *width = w;
    *height = h;
    return pixels;
}

SDL_Texture *ui_picture_texture(unsigned char *rgba, int width, int height) {
    std::unique_ptr<stbi_uc, void (*)(void *)> pixels(rgba, stbi_image_free);
    if (!pixels || !R) return nullptr;
    SDL_Texture *t =
        SDL_CreateTexture(R, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, height);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, pixels.get(), width * 4);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeBest);
    return t;
}

SDL_Texture *ui_load_picture_mem(const void *data, int length, int *width, int *height) {
    if (!R) return nullptr;
    int w = 0, h = 0;
    unsigned char *pixels = ui_decode_picture(data, length, &w, &h);
    if (!pixels) return nullptr;
    *width = w;
    *height = h;
    return ui_picture_texture(pixels, w, h);
}

void ui_picture_cover(SDL_Texture *texture, int tw, int th, float x, float y, float w, float h) {
    if (!texture || tw <= 0 || th <= 0 || w <= 0 || h <= 0) return;
    float s = std::max(w / static_cast<float>(tw), h / static_cast<float>(th));
    SDL_Rect src = {static_cast<int>((static_cast<float>(tw) - w / s) / 2),
                    static_cast<int>((static_cast<float>(th) - h / s) / 2), static_cast<int>(w / s),
                    static_cast<int>(h / s)};
    SDL_FRect dst = {x, y, w, h};
    SDL_RenderCopyF(R, texture, &src, &dst);
}

int ui_save_png(const char *path, int width, int height) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return 0;
    std::unique_ptr<unsigned char[]> pixels(
        new (std::nothrow) unsigned char[static_cast<size_t>(width) * height * 4]);
    if (!pixels) return 0;
    // Only the asked-for area: a larger target must not overrun the buffer.
    SDL_Rect area = {0, 0, width, height};
    if (SDL_RenderReadPixels(R, &area, SDL_PIXELFORMAT_ABGR8888, pixels.get(), width * 4) != 0)
        return 0;
    return ui_write_png(path, pixels.get(), width, height);
}

// Every write and the close are checked: a full disk must not pass for a saved picture.
static int write_whole(FILE *f, const std::string &bytes) {
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    return std::fclose(f) == 0 && ok ? 1 : 0;
}

static void append_bytes(void *context, void *data, int size) {
    static_cast<std::string *>(context)->append(static_cast<const char *>(data),
                                                static_cast<size_t>(size));
}

// A new file of its own beside `path`: "<path>.tmp", or "<path>.<n>.tmp" when something is
// there already, which is never opened, followed nor removed (it may be anyone's).
static FILE *fresh_beside(const char *path, std::string *temp) {
    for (int n = 0; n < 1000; ++n) {
        *temp = std::string(path) + (n ? "." + std::to_string(n) : "") + ".tmp";
        if (plat_path_kind(temp->c_str()) != 0) continue;
        // One that came there since the look is left alone too: the next name is tried.
        if (FILE *f = plat_fopen_new(temp->c_str(), "wb")) return f;
        if (plat_path_kind(temp->c_str()) == 0) return nullptr;
    }
    return nullptr;
}

int ui_write_png(const char *path, const unsigned char *rgba, int width, int height) {
    std::string png;
    if (!stbi_write_png_to_func(append_bytes, &png, width, height, 4, rgba, width * 4) ||
        png.empty())
        return 0;
    // Only a file is ever replaced: a rename over a device, a FIFO or a link would put the
    // picture in its place.
    int kind = plat_path_kind(path);
    if (kind != 0 && kind != 1) return 0;
    std::string temp;
    FILE *f = fresh_beside(path, &temp);
    if (!f) return 0;
    if (write_whole(f, png) && plat_rename(temp.c_str(), path)) return 1;
    plat_delete(temp.c_str());
    return 0;
}

int ui_geometry(const SDL_Vertex *vertices, int count, const int *indices, int index_count) {
    ++g_stats.geometry;
    return SDL_RenderGeometry(R, nullptr, vertices, count, indices, index_count);
}

ui_stats ui_get_stats() {
    return g_stats;
}
