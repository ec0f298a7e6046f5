// The ui room, the drawing toolkit: text in two fonts, shapes, gradients, pictures and
// screenshots, all on one SDL renderer, with the stb implementations (ui_stb.cpp on Windows)
// and the embedded pictures (back_jpg.h, launcher_icon.h). It knows nothing of the launcher's
// screen or work: it uses no room but core, and the screen draws with it. Main thread only.
//
// Colours are 0xAABBGGRR: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
#pragma once

#include <SDL.h>
#include <cstdint>

enum { FACE_MARCELLUS = 0, FACE_NUNITO = 1, FACE_NUNITO_BOLD = 2 };
enum { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };

// --- fonts and text ---

// Remembers the renderer, turns on alpha blending and reads fonts/Marcellus.ttf and
// fonts/Nunito.ttf (or ../fonts/...). 1 when both fonts are there.
int ui_init(SDL_Renderer *renderer);
// Draws one line of UTF-8 text with its line box's top at y; x is the left edge, centre
// or right edge by `align`. max_width > 0 cuts the text to fit, ending it in "…". A
// character the fonts lack draws as one "?" (its variation selectors, joiners and combining
// marks draw nothing). Returns the drawn width (plus the faux-bold offset of FACE_NUNITO_BOLD).
float ui_text(int face, float size, float x, float y, uint32_t colour, const char *s,
              float max_width, int align);
// Advance width of the text, without the faux-bold offset.
float ui_text_width(int face, float size, const char *s);
// The faux-bold offset that ui_text adds for a face at a size (0 for the plain faces).
float ui_bold_offset(int face, float size);
// Drops every cached glyph atlas; the next text builds what it needs again. Atlases are kept
// by font and pixel size, so a new window size needs no call: new sizes are built as asked.
void ui_forget_fonts();

// Next code point of a UTF-8 string; anything undecodable gives '?'.
uint32_t ui_utf8_next(const char **cursor);
// Whole file into a new buffer (1 byte to 32 MiB - 1); null on any failure.
unsigned char *ui_read_all(const char *path, int *size);

// --- shapes; each returns SDL_RenderGeometry's result ---

int ui_round_rect(float x, float y, float w, float h, float radius, uint32_t top, uint32_t bottom);
// A ring of the given thickness along the inside of a rounded rectangle.
int ui_round_border(float x, float y, float w, float h, float radius, float thickness,
                    uint32_t colour);
int ui_triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour);
int ui_hgrad(float x, float y, float w, float h, uint32_t left, uint32_t right);
int ui_vgrad(float x, float y, float w, float h, uint32_t top, uint32_t bottom);
int ui_fill(float x, float y, float w, float h, uint32_t colour);
// A night sky with 140 stars, the same on every frame; stands in for the background picture.
int ui_stars(float x, float y, float w, float h);

// --- pictures and screenshots ---

// Decodes an image file held in memory into RGBA pixels, on any thread; null when it can't.
unsigned char *ui_decode_picture(const void *data, int length, int *width, int *height);
// A texture of decoded pixels, which it frees; null when it can't be made.
SDL_Texture *ui_picture_texture(unsigned char *rgba, int width, int height);
// Decodes an image file held in memory into a texture; null when it can't.
SDL_Texture *ui_load_picture_mem(const void *data, int length, int *width, int *height);
// Draws the texture over the whole rectangle, keeping its aspect, cutting both sides equally.
void ui_picture_cover(SDL_Texture *texture, int tw, int th, float x, float y, float w, float h);
// Writes the renderer's current target (width x height) as a PNG file. 1 on success.
int ui_save_png(const char *path, int width, int height);
// Writes `rgba` (width x height, 4 bytes a pixel) as a PNG file at `path`, through a fresh
// temporary name and a rename. 1 only when every byte reached the file and it took its name.
int ui_write_png(const char *path, const unsigned char *rgba, int width, int height);

// --- what the toolkit did, for tests and diagnostics ---

struct ui_stats {
    int faces;        // filled slots of the glyph atlas cache
    long atlas_bytes; // the pixels of their textures
    long geometry;    // SDL_RenderGeometry calls
    long glyphs;      // glyph quads copied
    float last_bold;  // faux-bold offset of the last ui_text call
};
ui_stats ui_get_stats();

// The one way the toolkit draws untextured triangles (the shapes are built on it).
int ui_geometry(const SDL_Vertex *vertices, int count, const int *indices, int index_count);
