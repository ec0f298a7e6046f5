// Velmora Ravere build tool, stand-in for Windows test runs: checks the ROM, takes the game's
// code out of it and puts the game folder together. BUILD.bat runs it once the build tools
// are there:
//
//   tools\build-game.exe ROM     (ROM relative to the project folder: .nds, or a .zip holding one)
//
// Output lines as BUILD.bat describes them; exit code 0 when game\ is ready, 1 after a
// "BUILD FAILED" line. Steps and reasons go to build\build.log. The game's code is taken out
// of the ROM but not recompiled, and the game installed as game\vlmr.exe is
// tools\vlmr-game.exe. The switches VLMR_SAMPLE_BUILD_* are those BUILD.bat lists.
#include "stand_in.h"
#include "zip_read.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

static const char *const LOG = "build\\build.log";
static const char *const ROM_COPY = "build\\rom.nds";
static const char *const CODE_DIR = "build\\code";
static const char *const LAUNCHER = "game\\vlmr-launcher.exe";

static double g_pace = 0.2;

static void log_line(const std::string &text) {
    FILE *f = plat_fopen(LOG, "ab");
    if (!f) return;
    // CR LF, as cmd's echo ends the lines BUILD.bat writes to the same file.
    std::fprintf(f, "%s %s\r\n", clock_text().c_str(), text.c_str());
    std::fclose(f);
}

static void say(const std::string &line) {
    std::printf("%s\n", line.c_str());
    // The launcher reads these lines through a pipe while the build runs.
    std::fflush(stdout);
}

[[noreturn]] static void fail(const std::string &reason) {
    say("BUILD FAILED: " + reason);
    log_line("BUILD FAILED: " + reason);
    std::exit(1);
}

static void step(const char *fraction, const char *text) {
    say(std::string("progress ") + fraction + " " + text);
    log_line(text);
    if (std::strcmp(fraction, "1") != 0) nap(g_pace);
}

static std::string failure_at(const std::string &path) {
    return path + ": " + system_message(plat_last_error());
}

static bool is_file(const char *path) {
    return plat_exists(path) && !plat_is_dir(path);
}

static bool ends_with_nocase(const std::string &text, const char *tail) {
    size_t n = std::strlen(tail);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

// A plain copy, with a new time stamp as cp gives: the launcher tells a new copy of itself by
// its time, so the system's CopyFile, which keeps the old one, won't do. On failure `failed`
// names the file at fault.
static bool copy_file(const std::string &from, const std::string &to, std::string *failed) {
    failed->clear();
    FILE *in = plat_fopen(from.c_str(), "rb");
    if (!in) {
        *failed = failure_at(from);
        return false;
    }
    FILE *out = plat_fopen(to.c_str(), "wb");
    if (!out) {
        *failed = failure_at(to);
        std::fclose(in);
        return false;
    }
    std::vector<char> buf(1 << 20);
    size_t got;
    bool ok = true;
    while (ok && (got = std::fread(buf.data(), 1, buf.size(), in)) > 0)
        ok = std::fwrite(buf.data(), 1, got, out) == got;
    if (ok && std::ferror(in)) {
        ok = false;
        *failed = failure_at(from);
    }
    if (std::fclose(out) != 0) ok = false;
    if (!ok && failed->empty()) *failed = failure_at(to);
    std::fclose(in);
    return ok;
}

// Through a temporary name, so that `to` is never half written.
static bool install_copy(const char *from, const char *to) {
    std::string part = std::string(to) + ".new", failed;
    if (copy_file(from, part, &failed) && plat_rename(part.c_str(), to)) return true;
    plat_delete(part.c_str());
    return false;
}

static bool copy_tree(const std::string &from, const std::string &to) {
    std::vector<std::string> names;
    if (!plat_make_dir(to.c_str()) || !plat_list_dir(from.c_str(), &names)) return false;
    for (const std::string &name : names) {
        std::string src = from + "\\" + name, dst = to + "\\" + name, failed;
        bool ok = plat_is_dir(src.c_str()) ? copy_tree(src, dst) : copy_file(src, dst, &failed);
        if (!ok) return false;
    }
    return true;
}

// A running program's file can't be replaced on Windows, but it can be renamed: then the old
// one steps aside as .old, which the launcher deletes when it next starts.
static bool replace_launcher() {
    std::string fresh = std::string(LAUNCHER) + ".new", old = std::string(LAUNCHER) + ".old";
    std::string failed;
    if (copy_file(LAUNCHER, fresh, &failed)) {
        if (plat_rename(fresh.c_str(), LAUNCHER)) return true;
        if (plat_rename(LAUNCHER, old.c_str())) {
            if (plat_rename(fresh.c_str(), LAUNCHER)) return true;
            plat_rename(old.c_str(), LAUNCHER);
        }
    }
    plat_delete(fresh.c_str());
    return false;
}

static bool write_zip_entry(zip_archive *zip, const zip_entry &entry, const char *to,
                            std::string *failed) {
    std::vector<unsigned char> data;
    std::string error;
    if (!zip_read_entry(zip, entry, &data, &error)) return false;
    FILE *out = plat_fopen(to, "wb");
    bool ok = out && std::fwrite(data.data(), 1, data.size(), out) == data.size();
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) *failed = failure_at(to);
    return ok;
}

static uint16_t crc16(const unsigned char *data, size_t size) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

// A zip entry that is a whole DS image: its header's CRC-16 (at 0x15E) checks out.
static bool whole_entry(zip_archive *zip, const zip_entry &entry) {
    std::vector<unsigned char> data;
    std::string error;
    return zip_read_entry(zip, entry, &data, &error) && data.size() >= 0x160 &&
           crc16(data.data(), 0x15E) == (data[0x15E] | data[0x15F] << 8);
}

// The ROM as build\rom.nds: the file itself, or the first whole .nds inside a zip (else its
// first .nds), as the launcher takes it.
static std::string take_rom(const std::string &rom) {
    zip_archive zip;
    std::string error, failed;
    int opened = zip_open(rom.c_str(), &zip, &error);
    if (opened == 0) {
        if (ends_with_nocase(rom, ".zip")) fail(rom + " isn't a readable zip archive");
        if (!copy_file(rom, ROM_COPY, &failed)) fail(failed);
        return "copied";
    }
    if (opened < 0) fail(rom + " isn't a readable zip archive");
    const zip_entry *taken = nullptr;
    for (const zip_entry &entry : zip.entries) {
        if (zip_is_dir(entry) || !ends_with_nocase(entry.name, ".nds")) continue;
        if (!taken) taken = &entry;
        if (whole_entry(&zip, entry)) {
            taken = &entry;
            break;
        }
    }
    for (const zip_entry &entry : zip.entries) {
        if (&entry != taken) continue;
        if (!write_zip_entry(&zip, entry, ROM_COPY, &failed))
            fail(failed.empty() ? rom + " isn't a readable zip archive" : failed);
        zip_close(&zip);
        return "took " + entry.name + " out of the zip";
    }
    fail(rom + " holds no .nds ROM");
}

static uint32_t u32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Header text as Python's ASCII decoding gives it, every other byte a replacement character.
static std::string ascii(const unsigned char *p, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += p[i] < 0x80 ? std::string(1, static_cast<char>(p[i])) : "\xEF\xBF\xBD";
    return text;
}

// A DS image: a whole header whose CRC-16 (at 0x15E) matches bytes 0 to 0x15D.
static std::string check_rom(const std::string &rom) {
    unsigned char head[512];
    FILE *f = plat_fopen(ROM_COPY, "rb");
    if (!f) fail(rom + ": " + failure_at(ROM_COPY));
    size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got < sizeof head) fail(rom + ": the ROM is too small to be a DS ROM");
    if (crc16(head, 0x15E) != (head[0x15E] | head[0x15F] << 8))
        fail(rom + ": this isn't a DS ROM (its header check fails)");
    size_t title = 12;
    while (title > 0 && head[title - 1] == 0) --title;
    return "title " + ascii(head, title) + ", game code " + ascii(head + 12, 4);
}

static bool copy_range(FILE *in, uint64_t at, uint64_t length, const std::string &to) {
    FILE *out = plat_fopen(to.c_str(), "wb");
    if (!out) return false;
    bool ok = _fseeki64(in, static_cast<long long>(at), SEEK_SET) == 0;
    std::vector<char> buf(1 << 20);
    while (ok && length > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(length, buf.size()));
        ok = std::fread(buf.data(), 1, n, in) == n && std::fwrite(buf.data(), 1, n, out) == n;
        length -= n;
    }
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

// The ARM9 and ARM7 code, each where the header says (offset at +0, length at +12).
static std::string extract_code() {
    int64_t size = 0;
    if (!plat_file_size(ROM_COPY, &size)) fail(failure_at(ROM_COPY));
    if (!plat_make_dir(CODE_DIR)) fail(failure_at(CODE_DIR));
    FILE *f = plat_fopen(ROM_COPY, "rb");
    unsigned char head[0x40];
    if (!f || std::fread(head, 1, sizeof head, f) != sizeof head) fail(failure_at(ROM_COPY));
    struct part {
        const char *file, *label;
        size_t at;
    };
    for (const part &p : {part{"arm9.bin", "ARM9", 0x20}, part{"arm7.bin", "ARM7", 0x30}}) {
        uint64_t offset = u32(head + p.at), length = u32(head + p.at + 12);
        if (offset < 0x200 || length == 0 || offset + length > static_cast<uint64_t>(size))
            fail(std::string("the ROM's ") + p.label +
                 " code lies outside the file (is the ROM cut short?)");
        std::string to = std::string(CODE_DIR) + "\\" + p.file;
        if (!copy_range(f, offset, length, to)) fail(failure_at(to));
    }
    std::fclose(f);
    return std::string("ARM9 and ARM7 code in ") + CODE_DIR;
}

static void put_game_together() {
    if (!plat_make_dir("game") || !plat_make_dir("game\\data")) fail("can't create game\\data");
    if (!install_copy("tools\\vlmr-game.exe", "game\\vlmr.exe")) fail("can't write game\\vlmr.exe");
    if (!install_copy(ROM_COPY, "game\\data\\vlmr.nds")) fail("can't write game\\data\\vlmr.nds");
    // The release notes and menu translations of this version go with the game.
    for (std::string folder : {"notes", "lang"}) {
        if (!plat_is_dir(folder.c_str())) continue;
        if (!copy_tree(folder, "game\\" + folder))
            fail("can't copy " + folder + " to game\\" + folder);
    }
    std::string fresh;
    if (plat_get_env("VLMR_SAMPLE_BUILD_NEW_LAUNCHER", &fresh) && fresh == "1" &&
        is_file(LAUNCHER)) {
        if (!replace_launcher()) fail(std::string("can't replace ") + LAUNCHER);
        log_line(std::string(LAUNCHER) + " replaced");
    }
    log_line("game\\vlmr.exe and game\\data\\vlmr.nds are in place");
}

// The project folder is the one above tools\, wherever the build was started from.
static bool enter_project() {
    std::string self;
    if (!plat_self_path(&self)) return false;
    for (int up = 0; up < 2; ++up) {
        size_t cut = self.find_last_of("\\/");
        if (cut == std::string::npos) return false;
        self.erase(cut);
    }
    if (self.empty() || self.back() == ':') self += '\\';
    return plat_set_cwd(self.c_str());
}

static int run(const std::vector<std::string> &args) {
    if (!enter_project()) return 3;
    g_pace = pace_from_env("VLMR_SAMPLE_BUILD_PACE", 0.2);
    if (args.size() != 2) fail("tools\\build-game.exe needs the ROM path");
    const std::string &rom = args[1];

    step("0.08", "Checking the build tools");
    if (!is_file("tools\\vlmr-game.exe"))
        fail("tools\\vlmr-game.exe is missing: this folder isn't a whole project");

    step("0.12", "Checking your ROM");
    if (!plat_exists(rom.c_str())) fail(rom + " not found");
    if (plat_is_dir(rom.c_str())) fail(rom + " isn't a file");
    if (!plat_file_opens(rom.c_str())) fail(rom + " can't be read");
    log_line(rom + ": " + take_rom(rom));

    step("0.18", "Checking the ROM");
    log_line(check_rom(rom));

    step("0.25", "Extracting the game's code");
    log_line(extract_code());

    step("0.4", "Recompiling it to C (about a minute)");
    std::string reason;
    if (plat_get_env("VLMR_SAMPLE_BUILD_FAIL", &reason) && !reason.empty()) fail(reason);
    log_line("nothing to recompile in this stand-in build");

    step("0.6", "Compiling (the first time takes a while; later builds only redo what changed)");
    log_line("nothing to compile in this stand-in build");

    step("0.9", "Putting the game folder together");
    put_game_together();

    step("1", "Done");
    return 0;
}

int main() {
    try {
        return run(utf8_args());
    } catch (const std::bad_alloc &) {
        fail("out of memory");
    }
}
