// The launcher's screen drawn by the software renderer into a memory surface, in a fresh game
// folder, with the launcher's state as a first start leaves it: what the screen and focus
// tests share.
#pragma once

#include "app/app.h"
#include "controls.h"
#include "core/ini.h"
#include "core/text.h"
#include "platform.h"
#include "screen/screen.h"
#include "test_util.h"
#include "ui/ui.h"
#include "work/work.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class Screen : public ::testing::Test {
  protected:
    static constexpr int W = 1100, H = 674;
    SDL_Surface *surface = nullptr;
    TempDir dir;
    std::string home;

    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        ASSERT_EQ(plat_get_cwd(&home), 1);
        surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ABGR8888);
        screen_attach(g_window.win, SDL_CreateSoftwareRenderer(surface));
        ASSERT_NE(g_window.ren, nullptr);
        ASSERT_EQ(ui_init(g_window.ren), 1) << "fonts/ must be in the repository root";
        work_model_init();
        // The game folder of a test: settings, controls and the game live here.
        ASSERT_EQ(plat_set_cwd(dir.utf8().c_str()), 1);
        ready();
        screen_reset();
        screen_set_settings({});
        screen_pointer(-1, -1);
        tr_set_language(1);
        controls_defaults();
    }
    void TearDown() override {
        plat_set_cwd(home.c_str());
        screen_forget_textures(true);
        ui_forget_fonts();
        SDL_DestroyRenderer(g_window.ren);
        screen_attach(g_window.win, nullptr);
        SDL_FreeSurface(surface);
        SDL_Quit();
    }

    static void ready() {
        launcher_model &m = g_m;
        SDL_mutex *lock = m.lock;
        std::memset(&m, 0, sizeof m);
        m.lock = lock;
        lstate &s = m.state;
        s.updates_supported = s.online = s.update_check = s.pack_wanted = 1;
        s.game_built = s.pack_installed = s.enhanced = 1;
        s.update_run = s.build_run = s.pack_run = RUN_DONE;
        std::strcpy(s.local_version, "v3.2");
        std::strcpy(m.pack_label, "hd-pack-2");
        m.news_count = 2;
        m.news[0] = {"v3.2", "2026-11-22", "Installing and updating work again"};
        m.news[1] = {"v3.1", "", "No date here"};
    }

    std::vector<int> ids() {
        std::vector<int> out;
        for (int i = 0; i < g_nhits; ++i) out.push_back(g_hits[i].id);
        return out;
    }
    const hit_rect *find(int id) {
        for (int i = 0; i < g_nhits; ++i)
            if (g_hits[i].id == id) return &g_hits[i];
        return nullptr;
    }
    uint32_t at(int x, int y) {
        SDL_RenderFlush(g_window.ren);
        const auto *p = static_cast<const uint8_t *>(surface->pixels) + y * surface->pitch + x * 4;
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    void click(float x, float y) {
        SDL_Event e = {};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>(x), e.button.y = static_cast<int>(y);
        int running = 1;
        screen_handle_event(e, &running);
    }
    void click_id(int id) {
        const hit_rect *r = find(id);
        ASSERT_NE(r, nullptr) << "no element " << id;
        click(r->x + r->w / 2, r->y + r->h / 2);
    }
    // A key event as SDL sends it, carrying its own modifier state.
    void key(SDL_Keycode sym, SDL_Scancode code = SDL_SCANCODE_UNKNOWN, Uint16 mod = 0,
             Uint32 type = SDL_KEYDOWN) {
        SDL_Event e = {};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        int running = 1;
        screen_handle_event(e, &running);
    }
    void key_up(SDL_Keycode sym, SDL_Scancode code, Uint16 mod = 0) {
        key(sym, code, mod, SDL_KEYUP);
    }
};

// A virtual controller, seen by SDL as a game controller.
inline int attach_pad(const char *name) {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = name;
    return SDL_JoystickAttachVirtualEx(&d);
}
