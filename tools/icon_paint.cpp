// icon_paint: paints the launcher's emblem (a crescent moon over dusk ridges and a castle, the
// background's own scene, on a rounded tile) at the sizes Windows asks an icon for, and writes
// them as one .ico: 32-bit pictures with alpha up to 64 px, a PNG at 256 px; or one size as a
// PNG, for the desktops that take an icon theme's files and for the window's own icon there.
// Every size is painted from the shapes, not scaled from another, and small sizes keep only
// what still reads. The output is the same byte for byte on every run.
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Rgb {
    float r, g, b;
    Rgb operator+(Rgb o) const { return {r + o.r, g + o.g, b + o.b}; }
    Rgb operator*(float k) const { return {r * k, g * k, b * k}; }
};

Rgb mix(Rgb a, Rgb b, float t) {
    return a * (1.0f - t) + b * t;
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

float smooth(float e0, float e1, float v) {
    float t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// The launcher's gold and the background's moonlight and lamps.
constexpr Rgb kGold = {232, 196, 106};
constexpr Rgb kMoonLight = {255, 236, 205};
constexpr Rgb kLamp = {255, 178, 92};
constexpr Rgb kFarRidge = {46, 32, 78};
constexpr Rgb kNearRidge = {9, 8, 22};

// What a size can show: detail that would be under a pixel or two is left out.
struct Detail {
    float margin;   // tile inset, in tile units
    float moon_r;   // the moon's radius
    bool stars;     // a few stars
    bool castle;    // the castle on the near ridge, with its lit windows
    bool far_ridge; // a second, hazier ridge behind the near one
    float border;   // the gold ring's width, 0: none
};

Detail detail_for(int size) {
    if (size <= 24) return {0.0f, 0.27f, false, false, false, 0.0f};
    if (size <= 40) return {0.02f, 0.22f, true, false, true, 1.2f / float(size)};
    return {0.03f, 0.19f, true, true, true, std::max(1.5f / float(size), 0.018f)};
}

// Signed distance to a rounded square [m, 1 - m]^2 with corner radius r (negative inside).
float tile_distance(float x, float y, float m, float r) {
    float cx = std::fabs(x - 0.5f) - (0.5f - m - r), cy = std::fabs(y - 0.5f) - (0.5f - m - r);
    float ox = std::max(cx, 0.0f), oy = std::max(cy, 0.0f);
    return std::hypot(ox, oy) + std::min(std::max(cx, cy), 0.0f) - r;
}

float near_ridge(float x) {
    return 0.82f - 0.13f * std::exp(-std::pow((x - 0.30f) / 0.17f, 2.0f)) -
           0.07f * std::exp(-std::pow((x - 0.80f) / 0.13f, 2.0f));
}

float far_ridge(float x) {
    return 0.74f - 0.12f * std::exp(-std::pow((x - 0.62f) / 0.16f, 2.0f)) -
           0.04f * std::exp(-std::pow((x - 0.08f) / 0.10f, 2.0f));
}

// Three towers with pointed roofs standing on the near ridge's peak (tile units).
bool in_castle(float x, float y) {
    static const float towers[][4] = {// left, right, wall top, roof height
                                      {0.215f, 0.255f, 0.585f, 0.050f},
                                      {0.255f, 0.345f, 0.625f, 0.000f},
                                      {0.280f, 0.320f, 0.540f, 0.065f},
                                      {0.345f, 0.380f, 0.600f, 0.045f}};
    if (y > near_ridge(x) + 0.01f) return false;
    for (const auto &t : towers) {
        if (x < t[0] || x > t[1]) continue;
        float half = (t[1] - t[0]) * 0.5f, mid = (t[0] + t[1]) * 0.5f;
        if (y >= t[2] - t[3] * (1.0f - std::fabs(x - mid) / half)) return true;
    }
    return false;
}

// The scene at a point of the tile, before the tile's edge cuts it.
Rgb scene(float x, float y, const Detail &d) {
    // Dusk sky: deep blue at the top, warm near the ridges, as in the background.
    float t = clamp01(y);
    Rgb sky = mix(Rgb{10, 14, 44}, Rgb{54, 34, 94}, smooth(0.0f, 0.6f, t));
    sky = mix(sky, Rgb{170, 92, 116}, smooth(0.55f, 0.85f, t));
    const float mx = 0.63f, my = 0.35f, r = d.moon_r;
    float dist = std::hypot(x - mx, y - my);
    if (d.stars) {
        static const float stars[][3] = {{0.20f, 0.20f, 0.020f},
                                         {0.36f, 0.12f, 0.014f},
                                         {0.14f, 0.40f, 0.013f},
                                         {0.42f, 0.32f, 0.011f},
                                         {0.88f, 0.14f, 0.012f}};
        for (const auto &s : stars)
            if (std::hypot(x - s[0], y - s[1]) < s[2]) sky = mix(sky, Rgb{240, 240, 255}, 0.9f);
        // A halo around the moon.
        sky = sky + kMoonLight * (0.22f * std::exp(-std::max(dist - r, 0.0f) / 0.07f));
    }
    Rgb c = sky;
    // The crescent: the moon's disc less a disc shifted up and to the right.
    float cut = std::hypot(x - (mx + 0.45f * r), y - (my - 0.35f * r));
    if (dist < r && cut > 0.86f * r) c = mix(kMoonLight, kGold, smooth(my - r, my + r, y));
    if (d.far_ridge && y > far_ridge(x)) c = mix(kFarRidge, Rgb{90, 58, 108}, 0.25f);
    if (y > near_ridge(x)) c = kNearRidge;
    if (d.castle && in_castle(x, y)) {
        c = kNearRidge;
        static const float windows[][2] = {{0.300f, 0.580f}, {0.235f, 0.615f}, {0.360f, 0.640f}};
        for (const auto &w : windows)
            if (std::fabs(x - w[0]) < 0.008f && std::fabs(y - w[1]) < 0.012f) c = kLamp;
    }
    return c;
}

struct Pixels {
    int size;
    std::vector<uint8_t> rgba; // rows top to bottom
};

Pixels paint(int size) {
    const Detail d = detail_for(size);
    const int sub = size >= 128 ? 4 : 8; // samples per pixel side
    const float corner = 0.2f;
    Pixels out{size, std::vector<uint8_t>(size_t(size) * size * 4)};
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            Rgb sum{0, 0, 0};
            float alpha = 0;
            for (int sy = 0; sy < sub; ++sy)
                for (int sx = 0; sx < sub; ++sx) {
                    float x = (float(px) + (float(sx) + 0.5f) / float(sub)) / float(size);
                    float y = (float(py) + (float(sy) + 0.5f) / float(sub)) / float(size);
                    float edge = tile_distance(x, y, d.margin, corner);
                    if (edge > 0) continue;
                    Rgb c = scene(x, y, d);
                    if (d.border > 0 && edge > -d.border) c = mix(c, kGold, 0.9f);
                    sum = sum + c;
                    alpha += 1;
                }
            uint8_t *o = &out.rgba[(size_t(py) * size + size_t(px)) * 4];
            float n = float(sub * sub);
            Rgb c = alpha > 0 ? sum * (1.0f / alpha) : Rgb{0, 0, 0};
            o[0] = uint8_t(std::clamp(c.r + 0.5f, 0.0f, 255.0f));
            o[1] = uint8_t(std::clamp(c.g + 0.5f, 0.0f, 255.0f));
            o[2] = uint8_t(std::clamp(c.b + 0.5f, 0.0f, 255.0f));
            o[3] = uint8_t(255.0f * alpha / n + 0.5f);
        }
    return out;
}

void put16(std::vector<uint8_t> *o, unsigned v) {
    o->push_back(uint8_t(v)), o->push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t> *o, uint32_t v) {
    put16(o, v & 0xffff), put16(o, v >> 16);
}

void append_png(void *context, void *data, int size) {
    auto *o = static_cast<std::vector<uint8_t> *>(context);
    o->insert(o->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

// One icon image as the .ico holds it: a PNG at 256 px (what Windows expects there), below
// that a DIB of twice the height (the colour rows bottom up, then the 1-bit transparency mask).
std::vector<uint8_t> icon_image(const Pixels &p) {
    std::vector<uint8_t> o;
    const int n = p.size;
    if (n >= 256) {
        stbi_write_png_to_func(append_png, &o, n, n, 4, p.rgba.data(), n * 4);
        return o;
    }
    const int mask_row = (n + 31) / 32 * 4;
    put32(&o, 40), put32(&o, uint32_t(n)), put32(&o, uint32_t(2 * n));
    put16(&o, 1), put16(&o, 32), put32(&o, 0);
    put32(&o, uint32_t(n * n * 4 + mask_row * n));
    put32(&o, 0), put32(&o, 0), put32(&o, 0), put32(&o, 0);
    for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x) {
            const uint8_t *s = &p.rgba[(size_t(y) * n + size_t(x)) * 4];
            o.insert(o.end(), {s[2], s[1], s[0], s[3]});
        }
    for (int y = n - 1; y >= 0; --y) {
        std::vector<uint8_t> row(size_t(mask_row), 0);
        for (int x = 0; x < n; ++x)
            if (p.rgba[(size_t(y) * n + size_t(x)) * 4 + 3] == 0)
                row[size_t(x / 8)] |= 0x80 >> (x % 8);
        o.insert(o.end(), row.begin(), row.end());
    }
    return o;
}

bool write_file(const char *path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path, "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "icon_paint: can't write %s\n", path);
    return ok;
}

int write_png(const char *size_text, const char *path) {
    int size = std::atoi(size_text);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "icon_paint: no icon of %s px\n", size_text);
        return 2;
    }
    Pixels p = paint(size);
    std::vector<uint8_t> png;
    stbi_write_png_to_func(append_png, &png, size, size, 4, p.rgba.data(), size * 4);
    return !png.empty() && write_file(path, png) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--png") == 0) return write_png(argv[2], argv[3]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon_paint OUTPUT.ico | icon_paint --png SIZE OUTPUT.png\n");
        return 2;
    }
    // The sizes Windows shows at 100 % to 200 %: title bars, task bar, Explorer's views.
    static const int SIZES[] = {16, 20, 24, 32, 40, 48, 64, 256};
    constexpr int COUNT = sizeof SIZES / sizeof SIZES[0];
    std::vector<std::vector<uint8_t>> images;
    for (int size : SIZES) images.push_back(icon_image(paint(size)));
    std::vector<uint8_t> ico;
    put16(&ico, 0), put16(&ico, 1), put16(&ico, COUNT);
    uint32_t offset = 6 + 16 * COUNT;
    for (int i = 0; i < COUNT; ++i) {
        uint8_t side = SIZES[i] >= 256 ? 0 : uint8_t(SIZES[i]); // 0 means 256
        ico.insert(ico.end(), {side, side, 0, 0});
        put16(&ico, 1), put16(&ico, 32);
        put32(&ico, uint32_t(images[size_t(i)].size())), put32(&ico, offset);
        offset += uint32_t(images[size_t(i)].size());
    }
    for (const auto &image : images) ico.insert(ico.end(), image.begin(), image.end());
    return write_file(argv[1], ico) ? 0 : 1;
}
