// What the folder says (the local scan) and the texts of download progress.
#include "core/ini.h"
#include "platform.h"
#include "update.h"
#include "work/work_inner.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

static bool french(const work_run &run) {
    return std::strcmp(run.lang, "fr") == 0;
}

// A size in the unit `unit_of` calls for: below a megabyte in kilobytes (a kilobyte at least,
// so a small download never reads as nothing), below a gigabyte in megabytes.
static void size_in(const work_run &run, int64_t bytes, int64_t unit_of, char *out) {
    const size_t size = 24;
    const int64_t magnitude = unit_of < 0 ? -unit_of : unit_of;
    if (magnitude < 1000000) {
        int64_t kb = bytes / 1000;
        if (kb == 0 && bytes > 0) kb = 1;
        std::snprintf(out, size, "%lld %s", static_cast<long long>(kb), french(run) ? "Ko" : "KB");
        return;
    }
    if (magnitude < 1000000000) {
        std::snprintf(out, size, "%lld %s", static_cast<long long>(bytes / 1000000),
                      french(run) ? "Mo" : "MB");
        return;
    }
    std::snprintf(out, size, "%.1f %s", static_cast<double>(bytes) / 1e9,
                  french(run) ? "Go" : "GB");
    if (french(run))
        if (char *dot = std::strchr(out, '.')) *dot = ',';
}

void size_text(const work_run &run, int64_t bytes, char *out) {
    size_in(run, bytes, bytes, out);
}

void dl_right(work_run &run, int64_t done, int64_t total, char *out) {
    uint64_t now = run.ticks();
    char speed[48] = "", left[40] = "";
    if (run.dl_t0 == 0 || done < run.dl_b0) {
        // A first call, or a count that started again: measure from here.
        run.dl_t0 = now;
        run.dl_b0 = done;
    } else {
        double secs = static_cast<double>(now - run.dl_t0) / 1000;
        if (secs > 1.5) {
            double rate = static_cast<double>(done - run.dl_b0) / secs;
            char rate_text[24];
            size_text(run, static_cast<int64_t>(rate), rate_text);
            std::snprintf(speed, sizeof speed, " \xC2\xB7 %s/s", rate_text);
            if (total > 0 && rate > 1) {
                long long secs_left =
                    static_cast<long long>(static_cast<double>(total - done) / rate);
                if (secs_left < 60)
                    std::snprintf(left, sizeof left, " \xC2\xB7 %lld s", secs_left);
                else
                    std::snprintf(left, sizeof left, " \xC2\xB7 %lld min %02lld", secs_left / 60,
                                  secs_left % 60);
            }
        }
    }
    char got[24], all[24];
    // nothing yet is said in the total's unit: "0 MB / 250 MB"
    size_in(run, done, done == 0 && total > 0 ? total : done, got);
    std::string text = got;
    if (total > 0) {
        size_text(run, total, all);
        text = text + " / " + all + speed + left;
    } else {
        text += speed;
    }
    std::snprintf(out, 80, "%.79s", text.c_str());
}

void on_dl(work_run &run, int64_t done, int64_t total) {
    char right[80];
    dl_right(run, done, total, right);
    work_lock lock;
    std::snprintf(g_m.download.right, sizeof g_m.download.right, "%s", right);
    g_m.download.frac = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 0.5f;
}

void version_in(const char *path, char *out) {
    out[0] = 0;
    FILE *f = plat_fopen(path, "r");
    if (!f) return;
    static constexpr char PREFIX[] = "#define VLMR_VERSION \"";
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, PREFIX, sizeof PREFIX - 1) != 0) continue;
        const char *start = line + sizeof PREFIX - 1;
        if (const char *end = std::strchr(start, '"'))
            std::snprintf(out, 32, "%.*s", static_cast<int>(end - start > 31 ? 31 : end - start),
                          start);
        break;
    }
    std::fclose(f);
}

void local_version(char *out) {
    version_in(proj_from_game(PROJ_VERSION).c_str(), out);
}

// The first line of a small file, at most 31 bytes (a version), without its line end.
static void first_line(const char *path, char *out) {
    out[0] = 0;
    FILE *f = plat_fopen(path, "rb");
    if (!f) return;
    char line[64];
    if (std::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\r\n")] = 0;
        std::snprintf(out, 32, "%.31s", line);
    }
    std::fclose(f);
}

void work_backup_version(char *out) {
    out[0] = 0;
    const std::string backup = proj_from_game(PROJ_BACKUP) + "/";
    std::string build = backup + plat_conv().build_script;
    // Without its marker a copy is whole only once its update has finished (no archive left):
    // a copy cut short by a power cut has no marker and its update's archive still waits.
    bool whole =
        plat_file_opens(proj_from_game(PROJ_BACKUP_MARKER).c_str()) ||
        (plat_file_opens(build.c_str()) && !plat_file_opens(proj_from_game(PROJ_ARCHIVE).c_str()));
    if (whole) version_in((backup + PROJ_VERSION).c_str(), out);
}

static void read_pack_label(char *label) {
    label[0] = 0;
    FILE *f = plat_fopen("textures/hd-pack/hd-pack.txt", "rb");
    if (!f) return;
    int number = 0;
    if (std::fscanf(f, "hd-pack %d", &number) == 1 && number > 0)
        std::snprintf(label, 32, "hd-pack-%d", number);
    std::fclose(f);
}

// The project is recognised by its build script and a version file naming a version; one
// that exists but can't be read still counts, as the project may be right and the file held.
static int in_project(const char *version) {
    std::string script = proj_from_game(plat_conv().build_script);
    if (plat_kind(script.c_str()) != 'f') return 0;
    if (version[0]) return 1;
    const std::string file = proj_from_game(PROJ_VERSION);
    return plat_exists(file.c_str()) && !plat_file_opens(file.c_str());
}

static const std::string REFUSED_FILE = proj_from_game(PROJ_REFUSED);

// Read from the file the worker writes; both arguments may be null.
int work_refusal(char *version, char *why, size_t why_size) {
    if (version) version[0] = 0;
    if (why && why_size) why[0] = 0;
    FILE *f = plat_fopen(REFUSED_FILE.c_str(), "rb");
    if (!f) return 0;
    char text[512] = "";
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    char *end = std::strchr(text, '\n');
    if (!end) return 0;
    *end = 0;
    char *rest = end + 1;
    rest[std::strcspn(rest, "\n")] = 0;
    if (version) std::snprintf(version, VERSION_TEXT_SIZE, "%.31s", text);
    if (why && why_size) std::snprintf(why, why_size, "%s", rest);
    return 1;
}

void scan_local() {
    lstate &s = g_m.state;
    s.updates_supported = 1;
    int has_data = plat_file_opens(PROJ_BUILT_ROM);
    s.game_built = plat_file_opens(plat_conv().game_exe) && has_data;
    s.pack_installed = plat_file_opens("textures/hd-pack/hd-pack.txt");
    s.update_waiting = plat_file_opens(proj_from_game(PROJ_ARCHIVE).c_str());
    work_refusal(s.refused_version, nullptr, 0);
    first_line(proj_from_game(PROJ_SKIPPED).c_str(), s.skipped_version);
    work_backup_version(s.backup_version);
    s.rom_in = plat_file_opens(proj_from_game(PROJ_ROM_NDS).c_str()) ||
               plat_file_opens(proj_from_game(PROJ_ROM_ZIP).c_str());
    s.rom_needed = !has_data;
    local_version(s.local_version);
    s.in_project = in_project(s.local_version);
    char *raw = nullptr;
    ini_load("settings.ini", &raw);
    ini_text text(raw);
    lstate_settings(text.get(), &s);
    read_pack_label(g_m.pack_label);
}
