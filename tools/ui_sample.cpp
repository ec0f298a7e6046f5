// Draws a sample of the toolkit (background, panel, button, text in both fonts) into a PNG,
// without a display. Usage: ui_sample OUTPUT.png (run from the folder that holds fonts/).
#include "ui/back_jpg.h"
#include "ui/ui.h"

#include <cstdio>

static void draw_sample(int w, int h) {
    int bw = 0, bh = 0;
    SDL_Texture *back = ui_load_picture_mem(LAUNCHER_BACK, LAUNCHER_BACK_SIZE, &bw, &bh);
    if (back) {
        ui_picture_cover(back, bw, bh, 0, 0, static_cast<float>(w), static_cast<float>(h));
        SDL_DestroyTexture(back);
    } else {
        ui_stars(0, 0, static_cast<float>(w), static_cast<float>(h));
    }
    ui_hgrad(0, 0, 0.7f * w, static_cast<float>(h), 0xcc30140b, 0x0030140b);
    ui_text(FACE_MARCELLUS, 54, 48, 40, 0xff6ac4e8, "Velmora Ravere", 0, ALIGN_LEFT);
    ui_text(FACE_NUNITO, 17, 50, 104, 0xffe6dcd2, "A fantasy of two screens, built from your ROM",
            0, ALIGN_LEFT);
    ui_round_rect(48, 150, 430, 250, 14, 0xc0402418, 0xc0281408);
    ui_round_border(48, 150, 430, 250, 14, 1.5f, 0x806ac4e8);
    ui_text(FACE_MARCELLUS, 24, 70, 166, 0xff6ac4e8, "NEWS", 0, ALIGN_LEFT);
    ui_text(FACE_NUNITO_BOLD, 13, 456, 174, 0xffb0a89e, "see all \xE2\x80\xBA", 0, ALIGN_RIGHT);
    const char *items[] = {"v3.2 \xE2\x80\x94 Faster builds and a new HD pack",
                           "v3.1 \xE2\x80\x94 Controllers: every button can be rebound now, "
                           "including the triggers",
                           "v3.0 \xE2\x80\x94 Ravere mode: one wide screen, sharp 3D"};
    for (int i = 0; i < 3; ++i) {
        float y = 214.0f + i * 58;
        ui_text(FACE_NUNITO_BOLD, 12, 70, y, 0xff6ac4e8, i == 0 ? "DÉC 12" : "NOV 28", 0,
                ALIGN_LEFT);
        ui_text(FACE_NUNITO, 16, 140, y - 2, 0xfff0ebe6, items[i], 316, ALIGN_LEFT);
    }
    ui_round_rect(48, 430, 300, 64, 12, 0xff5fb4e0, 0xff2a78b8);
    ui_round_border(48, 430, 300, 64, 12, 2, 0x80ffffff);
    ui_text(FACE_MARCELLUS, 30, 198, 446, 0xff1a0c05, "PLAY", 0, ALIGN_CENTER);
    ui_triangle(370, 452, 384, 452, 377, 460, 0xffe6dcd2);
    ui_text(FACE_NUNITO, 15, 48, 512, 0xffe6dcd2, "Everything is up to date, ready to play!", 0,
            ALIGN_LEFT);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_sample OUTPUT.png\n");
        return 2;
    }
    const int w = 1100, h = 674;
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_Renderer *ren = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!ren) {
        std::fprintf(stderr, "ui_sample: SDL: %s\n", SDL_GetError());
        return 1;
    }
    if (!ui_init(ren)) {
        std::fprintf(stderr, "ui_sample: fonts/Marcellus.ttf and fonts/Nunito.ttf needed\n");
        return 1;
    }
    draw_sample(w, h);
    int ok = ui_save_png(argv[1], w, h);
    if (!ok) std::fprintf(stderr, "ui_sample: can't save %s\n", argv[1]);
    ui_forget_fonts();
    SDL_DestroyRenderer(ren);
    SDL_FreeSurface(surface);
    return ok ? 0 : 1;
}
