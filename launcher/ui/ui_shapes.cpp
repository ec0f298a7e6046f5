// Shapes: untextured triangle meshes with a colour per vertex, blended by alpha.
#include "ui/ui.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Every shape ends in one ui_geometry call, whose result its function returns, except the star
// sky, which draws many and returns only the first one's. Rectangles and gradients go through one
// four-corner helper, while the rounded shapes first trace an outline into a point array and then
// index it into triangles. Nothing is kept between calls.
static constexpr int OUTLINE_POINTS = 40;

struct point {
    float x, y;
};

// Red sits in the lowest byte and alpha in the highest: 0xff441a0c gives red 0x0c, green 0x1a,
// blue 0x44, alpha 0xff.
static SDL_Color colour_of(uint32_t c) {
    return {static_cast<Uint8>(c & 0xFF), static_cast<Uint8>((c >> 8) & 0xFF),
            static_cast<Uint8>((c >> 16) & 0xFF), static_cast<Uint8>((c >> 24) & 0xFF)};
}

static SDL_Vertex vertex(float x, float y, uint32_t c) {
    return {{x, y}, colour_of(c), {0, 0}};
}

static uint32_t mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float ca = static_cast<float>((a >> shift) & 0xFF);
        float cb = static_cast<float>((b >> shift) & 0xFF);
        // The clamp keeps a `t` slightly outside 0..1, as rounding in the outline can give, from
        // spilling into the next channel. The cast below drops the fraction: 0 and 255 at 0.5 give
        // 127.
        float v = std::clamp((cb - ca) * t + ca, 0.0f, 255.0f);
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

static int quad(float x, float y, float w, float h, uint32_t c1, uint32_t c2, uint32_t c3,
                uint32_t c4) {
    SDL_Vertex v[4] = {vertex(x, y, c1), vertex(x + w, y, c2), vertex(x, y + h, c3),
                       vertex(x + w, y + h, c4)};
    // Corners run top left, top right, bottom left, bottom right; both triangles share the top
    // right to bottom left diagonal.
    static constexpr int idx[6] = {0, 1, 2, 2, 1, 3};
    return ui_geometry(v, 4, idx, 6);
}

// 40 points clockwise from the right end of the top edge, 10 per rounded corner.
static int outline(float x, float y, float w, float h, float radius, point *pts) {
    // At most half the shorter side, so corners never overlap: 100 x 20 with radius 30 gets 10.
    float r = std::max(0.0f, std::min({radius, w / 2, h / 2}));
    const point centres[4] = {
        {x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r}, {x + r, y + r}};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 10; ++j) {
            // Each corner sweeps a quarter turn in nine steps, both ends included; with y pointing
            // down, k = 0 runs from -90 to 0 degrees, top to right.
            float a = (k * 0.5f - 0.5f + j * 0.5f / 9) * std::numbers::pi_v<float>;
            pts[10 * k + j] = {centres[k].x + r * std::cos(a), centres[k].y + r * std::sin(a)};
        }
    return OUTLINE_POINTS;
}

int ui_round_rect(float x, float y, float w, float h, float radius, uint32_t top, uint32_t bottom) {
    // Also turns away NaN, and keeps the division by `h` below from meeting zero.
    if (!(h > 0)) return 0;
    point pts[OUTLINE_POINTS];
    outline(x, y, w, h, radius, pts);
    SDL_Vertex v[OUTLINE_POINTS + 1];
    int idx[OUTLINE_POINTS * 3];
    v[0] = vertex(x + w / 2, y + h / 2, mix(top, bottom, 0.5f));
    for (int i = 0; i < OUTLINE_POINTS; ++i) {
        v[i + 1] = vertex(pts[i].x, pts[i].y, mix(top, bottom, (pts[i].y - y) / h));
        idx[3 * i] = 0;
        idx[3 * i + 1] = i + 1;
        // The fan closes on itself: i = 39 gives 1, the first outline point.
        idx[3 * i + 2] = (i + 1) % OUTLINE_POINTS + 1;
    }
    return ui_geometry(v, OUTLINE_POINTS + 1, idx, OUTLINE_POINTS * 3);
}

int ui_round_border(float x, float y, float w, float h, float radius, float thickness,
                    uint32_t colour) {
    point outer[OUTLINE_POINTS], inner[OUTLINE_POINTS];
    float t = thickness;
    outline(x, y, w, h, radius, outer);
    // Less radius by the thickness keeps both outlines' corner centres together, so the band stays
    // equally wide round the bends.
    outline(x + t, y + t, w - 2 * t, h - 2 * t, radius > t ? radius - t : 0, inner);
    SDL_Vertex v[OUTLINE_POINTS * 2];
    int idx[OUTLINE_POINTS * 6];
    for (int i = 0; i < OUTLINE_POINTS; ++i) {
        int j = (i + 1) % OUTLINE_POINTS;
        v[2 * i] = vertex(outer[i].x, outer[i].y, colour);
        v[2 * i + 1] = vertex(inner[i].x, inner[i].y, colour);
        // Outer points have even indices and inner ones odd; two triangles fill the band between
        // point i and its successor.
        const int tri[6] = {2 * i, 2 * j, 2 * i + 1, 2 * i + 1, 2 * j, 2 * j + 1};
        std::copy(tri, tri + 6, idx + 6 * i);
    }
    return ui_geometry(v, OUTLINE_POINTS * 2, idx, OUTLINE_POINTS * 6);
}

int ui_triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour) {
    SDL_Vertex v[3] = {vertex(x1, y1, colour), vertex(x2, y2, colour), vertex(x3, y3, colour)};
    return ui_geometry(v, 3, nullptr, 0);
}

int ui_hgrad(float x, float y, float w, float h, uint32_t left, uint32_t right) {
    return quad(x, y, w, h, left, right, left, right);
}

int ui_vgrad(float x, float y, float w, float h, uint32_t top, uint32_t bottom) {
    return quad(x, y, w, h, top, top, bottom, bottom);
}

int ui_fill(float x, float y, float w, float h, uint32_t colour) {
    return quad(x, y, w, h, colour, colour, colour, colour);
}

int ui_stars(float x, float y, float w, float h) {
    int rc = ui_vgrad(x, y, w, 0.75f * h, 0xff441a0c, 0xff7a3a1b);
    ui_vgrad(x, y + 0.75f * h, w, 0.25f * h + 1, 0xff7a3a1b, 0xff8a4c2b);
    // A fixed sequence, so the sky is the same on every frame.
    uint32_t s = 12345;
    auto draw = [&s] {
        s = s * 1103515245u + 12345u;
        // The low bits of such a sequence repeat after few steps, so they are dropped.
        return s >> 8;
    };
    for (int i = 0; i < 140; ++i) {
        float u = static_cast<float>(draw() % 10000) / 10000;
        float v = static_cast<float>(draw() % 10000) / 10000;
        // Three draws per star, in this order; changing their number or order moves the whole sky.
        bool warm = draw() % 7 == 0;
        float side = warm ? 2.0f : 1.2f;
        ui_fill(x + u * w, y + v * h * 0.8f, side, side, warm ? 0xe6a8e9ffu : 0xc8ffffffu);
    }
    return rc;
}
