// The launcher on the desktop: its emblem as the window's icon until the ROM's banner is there,
// and its entry in the applications menu, which task bars also read for the window's name and
// icon (matched by the window's class, velmora-ravere). The entry names this launcher by its
// absolute path, which moves with the project folder: it is written when the player asks for
// it, never at install.
#include "screen/screen.h"

#include "core/text.h"
#include "platform.h"
#include "ui/launcher_icon.h"

#include <SDL.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stb_image.h>
#include <string>
#include <string_view>

static constexpr const char *APP_ID = "velmora-ravere";

struct icon_png {
    int size;
    const unsigned char *bytes;
    const int *length;
};
static const icon_png ICONS[] = {{48, LAUNCHER_ICON_48, &LAUNCHER_ICON_48_SIZE},
                                 {64, LAUNCHER_ICON_64, &LAUNCHER_ICON_64_SIZE},
                                 {128, LAUNCHER_ICON_128, &LAUNCHER_ICON_128_SIZE},
                                 {256, LAUNCHER_ICON_256, &LAUNCHER_ICON_256_SIZE}};

void window_icon_emblem() {
    int w = 0, h = 0, comp = 0;
    stbi_uc *rgba = stbi_load_from_memory(ICONS[1].bytes, *ICONS[1].length, &w, &h, &comp, 4);
    if (!rgba) return;
    SDL_Surface *icon =
        SDL_CreateRGBSurfaceWithFormatFrom(rgba, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon) {
        SDL_SetWindowIcon(g_window.win, icon);
        SDL_FreeSurface(icon);
    }
    stbi_image_free(rgba);
}

std::string menu_exec_quoted(std::string_view path) {
    // Quoted as an Exec argument (", `, $ and \ escaped inside the quotes, % doubled), then
    // as a string value (every \ doubled again). A line break can't be written at all.
    std::string out = "\"";
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "";
        if (c == '"' || c == '`' || c == '$') out += "\\\\";
        if (c == '\\') out += "\\\\\\";
        out += c == '%' ? "%%" : std::string(1, c);
    }
    return out + "\"";
}

std::string menu_entry_text(std::string_view launcher_path) {
    std::string exec = menu_exec_quoted(launcher_path);
    if (exec.empty()) return "";
    return std::string("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=") +
           WINDOW_TITLE + "\nIcon=" + APP_ID + "\nExec=" + exec +
           "\nTerminal=false\nCategories=Game;\nStartupWMClass=" + APP_ID + "\n";
}

static std::string entry_path(const std::string &home) {
    return home + "/applications/" + APP_ID + ".desktop";
}

static std::string icon_path(const std::string &home, int size) {
    return home + "/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/" +
           APP_ID + ".png";
}

// The entry this launcher would write now; empty where it writes none.
static std::string wanted_entry() {
    std::string self;
    if (!plat_self_path(&self)) return "";
    return menu_entry_text(self);
}

// Whether the menu holds this launcher's own entry (main thread): -1 not looked at yet.
static int g_menu_entry = -1;

static int read_small(const std::string &path, std::string *text) {
    FILE *f = plat_fopen(path.c_str(), "rb");
    if (!f) return 0;
    char buf[4096];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    text->assign(buf, n);
    return 1;
}

void menu_entry_forget() {
    g_menu_entry = -1;
}

int menu_entry_shown() {
    std::string home;
    return plat_menu_home(&home);
}

int menu_entry_present() {
    if (g_menu_entry >= 0) return g_menu_entry;
    std::string home, text, wanted = wanted_entry();
    // An entry another copy of the launcher wrote is not this one's: "Add" puts this one there.
    g_menu_entry = plat_menu_home(&home) && !wanted.empty() &&
                   read_small(entry_path(home), &text) && text == wanted;
    return g_menu_entry;
}

// Makes every folder of `path` up to its last separator.
static int make_parents(const std::string &path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (!plat_make_dir(path.substr(0, at).c_str())) return 0;
    return 1;
}

// Desktops watch these folders and read a file the moment it appears: each is written whole
// under another name first.
static int write_whole(const std::string &path, const void *bytes, size_t size) {
    if (!make_parents(path)) return 0;
    std::string tmp = path + ".tmp";
    FILE *f = plat_fopen_fresh(tmp.c_str(), "wb");
    if (!f) return 0;
    bool ok = std::fwrite(bytes, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    if (ok && plat_rename(tmp.c_str(), path.c_str())) return 1;
    plat_delete(tmp.c_str());
    return 0;
}

static int entry_add(const std::string &home) {
    std::string text = wanted_entry();
    if (text.empty()) return 0;
    // The icons first: the entry shows with its icon from the moment it appears.
    for (const icon_png &icon : ICONS)
        if (!write_whole(icon_path(home, icon.size), icon.bytes, static_cast<size_t>(*icon.length)))
            return 0;
    return write_whole(entry_path(home), text.data(), text.size());
}

static int entry_remove(const std::string &home) {
    std::string entry = entry_path(home);
    if (plat_exists(entry.c_str()) && !plat_delete(entry.c_str())) return 0;
    int ok = 1;
    for (const icon_png &icon : ICONS) {
        std::string path = icon_path(home, icon.size);
        if (plat_exists(path.c_str()) && !plat_delete(path.c_str())) ok = 0;
    }
    return ok;
}

int menu_entry_toggle() {
    std::string home;
    if (!plat_menu_home(&home)) return 0;
    int ok = menu_entry_present() ? entry_remove(home) : entry_add(home);
    g_menu_entry = -1;
    return ok;
}

int window_rom_icon(const char *path, uint32_t *pixels) {
    FILE *f = plat_fopen(path, "rb");
    if (!f) return 0;
    unsigned char header[108], block[576];
    bool ok = std::fread(header, 1, sizeof header, f) == sizeof header;
    uint32_t at = ok ? header[104] | header[105] << 8 | header[106] << 16 |
                           static_cast<uint32_t>(header[107]) << 24
                     : 0;
    ok = ok && at != 0 && at <= 0x7fffffff && std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
         std::fread(block, 1, sizeof block, f) == sizeof block;
    std::fclose(f);
    if (!ok) return 0;
    uint32_t palette[16];
    for (int i = 0; i < 16; ++i) {
        unsigned c = block[544 + 2 * i] | block[545 + 2 * i] << 8;
        auto channel = [](unsigned v) { return (v << 3) | (v >> 2); };
        uint32_t r = channel(c & 31), g = channel((c >> 5) & 31), b = channel((c >> 10) & 31);
        palette[i] = (i == 0 ? 0u : 0xff000000u) | r << 16 | g << 8 | b;
    }
    // 4 x 4 tiles of 8 x 8 pixels, two pixels a byte (the low nibble on the left), doubled.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            int ix = x / 2, iy = y / 2;
            int tile = (iy / 8) * 4 + ix / 8;
            unsigned char byte = block[32 + tile * 32 + (iy % 8) * 4 + (ix % 8) / 2];
            pixels[y * 64 + x] = palette[(ix % 2) ? byte >> 4 : byte & 15];
        }
    return 1;
}

void window_icon() {
    static uint32_t pixels[64 * 64];
    if (!window_rom_icon("data/vlmr.nds", pixels)) {
        // Windows shows the program file's own icon; elsewhere the window has none of its own.
        if (!plat_conv().program_icon) window_icon_emblem();
        return;
    }
    SDL_Surface *icon =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels, 64, 64, 32, 64 * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(g_window.win, icon);
    SDL_FreeSurface(icon);
}
