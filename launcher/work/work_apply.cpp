// Putting a downloaded update in place with the apply script.
#include "core/ini.h"
#include "core/text.h"
#include "platform.h"
#include "update.h"
#include "work/proc.h"
#include "work/work_inner.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

int write_text(const char *path, const char *text) {
    // Through a temporary file and a rename: a half-written script is never run, and the
    // script can be run by the name the messages give it.
    std::string tmp = std::string(path) + ".tmp";
    FILE *f = plat_fopen_fresh(tmp.c_str(), "wb");
    if (!f) return 0;
    size_t len = std::strlen(text);
    bool ok = std::fwrite(text, 1, len, f) == len && plat_file_sync(f);
    ok = (std::fclose(f) == 0) && ok;
    ok = ok && plat_make_runnable(tmp.c_str()) && plat_rename(tmp.c_str(), path);
    if (!ok) plat_delete(tmp.c_str());
    return ok ? 1 : 0;
}

// A reason too long for the line puts its last part, the system's words for the cause, first:
// "tar: <a long entry name>: File name too long" is cut at its end, not at its cause.
static void cause_first(const char *text, char *reason) {
    std::string_view all = text;
    size_t at = all.rfind(": ");
    if (all.size() <= 150 || at == std::string_view::npos || all.size() - at - 2 > 100) {
        std::snprintf(reason, 160, "%.150s", text);
        return;
    }
    std::string_view cause = all.substr(at + 2), rest = all.substr(0, at);
    std::snprintf(reason, 160, "%.*s: %.*s", static_cast<int>(cause.size()), cause.data(),
                  static_cast<int>(rest.size()), rest.data());
    reason[150] = 0;
}

// Worker thread only: the last two of the programs' own lines a Windows script passed on
// ("CAUSE <line>") before its FAILED line, which come to the reason's end.
static char g_cause[2][160];

// Lines of the unpacker's and robocopy's that only say a failure came before.
static bool says_nothing(std::string_view text) {
    for (std::string_view noise : {"Error exit delayed", "RETRY LIMIT EXCEEDED", "Retrying..."})
        if (text.find(noise) != std::string_view::npos) return true;
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

void work_apply_reset_cause() {
    g_cause[0][0] = g_cause[1][0] = 0;
}

// cmd's echo keeps the blank before a following "&", so the reason's end is trimmed.
void on_apply_line(const char *line, char *reason) {
    if (std::strncmp(line, "CAUSE ", 6) == 0) {
        if (says_nothing(line + 6)) return;
        std::memcpy(g_cause[0], g_cause[1], sizeof g_cause[0]);
        std::snprintf(g_cause[1], sizeof g_cause[1], "%s", line + 6);
        return;
    }
    if (std::strncmp(line, "FAILED ", 7) != 0) return;
    std::string text = line + 7;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (g_cause[1][0]) {
        // the system's words first, then the line that names what failed
        text += std::string(": ") + g_cause[1];
        if (g_cause[0][0]) text += std::string(" (") + g_cause[0] + ")";
    }
    work_apply_reset_cause();
    cause_first(text.c_str(), reason);
    for (size_t n = std::strlen(reason); n > 0 && (reason[n - 1] == ' ' || reason[n - 1] == '\t');)
        reason[--n] = 0;
}

static const std::string REFUSED_FILE = proj_from_game(PROJ_REFUSED);
// The waiting archive's version, and why its last apply failed on this machine.
static const std::string KEPT_FILE = proj_from_game(PROJ_KEPT);
// An update set aside part way: the copy of the version before is kept for the next one.
static const std::string KEEP_BACKUP_FILE = proj_from_game(PROJ_KEEP_BACKUP);
static const std::string BACKUP_MARKER = proj_from_game(PROJ_BACKUP_MARKER);

int work_keeps_backup() {
    return plat_file_opens(KEEP_BACKUP_FILE.c_str());
}

static void apply_failed(const char *text, float frac) {
    work_lock lock;
    std::snprintf(g_m.install.text, sizeof g_m.install.text, "%.199s", text);
    g_m.install.right[0] = 0;
    g_m.install.frac = frac;
    g_m.install.mark = LINE_FAILED;
    g_m.state.update_run = RUN_FAILED;
}

// The update goes without being put in place: the download line says why in red.
// `fetch_failed`: a damaged download is a fetch that failed; a refused one is not.
static void update_dropped(const work_run &run, const char *text, int fetch_failed) {
    {
        work_lock lock;
        std::snprintf(g_m.download.text, sizeof g_m.download.text, "%.199s", text);
        g_m.download.right[0] = 0;
        g_m.download.frac = 1;
        g_m.download.mark = LINE_FAILED;
    }
    bar(run, &g_m.install, "", "", 0, LINE_PLAIN);
    work_lock lock;
    g_m.state.update_run = RUN_SKIPPED;
    g_m.state.update_waiting = 0;
    if (fetch_failed) g_m.state.fetch_failed = 1;
}

static void damaged(const work_run &run) {
    plat_delete(KEPT_FILE.c_str());
    update_dropped(run, tr("err_update_damaged"), 1);
}

void work_forget_refusal() {
    plat_delete(REFUSED_FILE.c_str());
}

// Small records of the update folder, replaced whole through a temporary file.
bool work_write_record(const char *path, const std::string &text) {
    std::string tmp = std::string(path) + ".tmp";
    FILE *f = plat_fopen_fresh(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || !plat_rename(tmp.c_str(), path)) {
        plat_delete(tmp.c_str());
        return false;
    }
    return true;
}

// The refusal is kept so that the next runs don't fetch the same version again; `here` marks
// a failure of this machine rather than of what the update holds.
static void remember_refusal(const char *version, const std::string &why, bool here = false) {
    work_write_record(REFUSED_FILE.c_str(),
                      std::string(version) + "\n" + why + "\n" + (here ? "here\n" : ""));
}

// The lines of a small record (at most 512 bytes), without their line ends.
static std::vector<std::string> record_lines(const char *path) {
    std::vector<std::string> lines;
    FILE *f = plat_fopen(path, "rb");
    if (!f) return lines;
    char text[512] = "";
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    std::string_view rest(text, n);
    for (size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1))
        lines.emplace_back(rest.substr(0, end));
    return lines;
}

void work_note_download(const char *version) {
    work_write_record(KEPT_FILE.c_str(), std::string(version) + "\n");
}

// The version of the archive waiting in update/ as its download recorded it ("" unknown), and
// the reason its last apply failed on this machine ("" none).
static void kept_record(char *version, std::string *why) {
    std::vector<std::string> lines = record_lines(KEPT_FILE.c_str());
    std::snprintf(version, VERSION_TEXT_SIZE, "%.31s", lines.empty() ? "" : lines[0].c_str());
    if (why) *why = lines.size() > 1 ? lines[1] : "";
}

void work_kept_version(char *version) {
    kept_record(version, nullptr);
}

// The version the waiting archive holds: as recorded, else the one GitHub offers now.
static void archive_version(char *version) {
    kept_record(version, nullptr);
    if (version[0]) return;
    work_lock look(WORK_LOOK);
    std::snprintf(version, VERSION_TEXT_SIZE, "%s", g_m.state.remote_version);
}

// The line that says an update was refused, in the current language.
void work_refusal_text(const char *version, const char *why, char *text, size_t size) {
    std::snprintf(text, size, tr("upd_refused"), version[0] ? version : "?", why);
}

void work_refusal_line(char *text, size_t size) {
    char version[VERSION_TEXT_SIZE], why[160];
    work_refusal(version, why, sizeof why);
    std::vector<std::string> lines = record_lines(REFUSED_FILE.c_str());
    if (lines.size() > 2 && lines[2] == "here")
        std::snprintf(text, size, tr("upd_held"), version[0] ? version : "?", why);
    else
        work_refusal_text(version, why, text, size);
}

static void refused(const work_run &run, const char *archive, const std::string &why,
                    bool here = false) {
    char version[VERSION_TEXT_SIZE];
    archive_version(version);
    plat_delete(archive);
    plat_delete(KEPT_FILE.c_str());
    if (version[0]) remember_refusal(version, why, here);
    char text[200];
    if (here)
        std::snprintf(text, sizeof text, tr("upd_held"), version[0] ? version : "?", why.c_str());
    else
        work_refusal_text(version, why.c_str(), text, sizeof text);
    update_dropped(run, text, 0);
    work_lock lock;
    std::snprintf(g_m.state.refused_version, sizeof g_m.state.refused_version, "%s", version);
}

// A failure of this machine, not of the archive (no unpacker, no room, a name its file system
// can't hold): the archive is kept and the installed version, untouched, plays on. The same
// failure at the next try sets the archive aside as refused, so that no start meets it again.
// 2: the run goes on to what is installed; 0: it stops (nothing is built to play).
static int held(const work_run &run, const char *archive, const char *why, float frac) {
    char version[VERSION_TEXT_SIZE];
    std::string last;
    kept_record(version, &last);
    bool kept = plat_file_opens(archive);
    if (kept && !last.empty() && last == why) {
        // The project may hold part of the archive set aside: the next update keeps the whole
        // copy of the version before rather than copying that mix.
        if (plat_file_opens(BACKUP_MARKER.c_str()))
            work_write_record(KEEP_BACKUP_FILE.c_str(), "The next update keeps update/previous.\n");
        refused(run, archive, why, true);
        return 2;
    }
    if (kept) work_write_record(KEPT_FILE.c_str(), std::string(version) + "\n" + why + "\n");
    bool built = false;
    {
        work_lock lock;
        g_m.state.update_held = 1;
        built = g_m.state.game_built != 0;
    }
    if (!built) {
        apply_failed(why, frac);
        return 0;
    }
    char text[200];
    if (!version[0]) archive_version(version);
    std::snprintf(text, sizeof text, tr("upd_here"), version[0] ? version : "?", why);
    {
        work_lock lock;
        line_set(&g_m.download, text, "", 1, LINE_FAILED);
        g_m.state.update_run = RUN_FAILED;
    }
    bar(run, &g_m.install, "", "", 0, LINE_PLAIN);
    return 2;
}

// Everything of the archive is read before the script runs: a damaged download goes (a new one
// may mend it), a refused one goes and is remembered. 0: sound, go on; else do_apply's result.
static int check_archive(const work_run &run, const char *archive) {
    update_archive_report report;
    switch (update_archive_check(archive, &report)) {
        case ARCHIVE_SOUND:
            break;
        case ARCHIVE_DAMAGED:
            plat_delete(archive);
            damaged(run);
            return 2;
        case ARCHIVE_REFUSED:
            refused(run, archive, update_archive_why(report));
            return 2;
        default: {
            char text[200];
            std::snprintf(text, sizeof text, tr("err_update_read"), plat_last_error());
            return held(run, archive, text, 0.05f) ? 2 : -1;
        }
    }
    // Windows makes links only with a privilege players rarely have: as git for Windows does,
    // each link becomes a small file holding its target, and the unpacker leaves the links out.
    if (plat_conv().batch_scripts &&
        !update_archive_link_files(report, proj_from_game(PROJ_LINKS).c_str(),
                                   proj_from_game(PROJ_LINKS_LIST).c_str()))
        return held(run, archive, tr("err_build_start"), 0.05f) ? 2 : -1;
    // What this archive puts in place, so that the next update knows what this one brought.
    std::string list = proj_from_game(PROJ_LIST_NEW);
    if (!update_list_write(list.c_str(), update_list_of(report.entries)))
        return held(run, archive, tr("err_build_start"), 0.05f) ? 2 : -1;
    return 0;
}

int do_apply(work_run &run, const std::string &archive_path, int resume) {
    const char *archive = archive_path.c_str();
    const plat_conventions &conv = plat_conv();
    {
        work_lock lock;
        g_m.state.update_run = RUN_RUNNING;
    }
    bar(run, &g_m.install, tr("in_copy"), "", 0.05f, LINE_PLAIN);
    // A new update makes its own copy of the version before: a marker left by an earlier
    // update would let a resume of this one skip the copy and keep the older version.
    if (!resume) plat_delete(BACKUP_MARKER.c_str());
    std::string rollback = proj_from_game(proj_script(PROJ_ROLLBACK, conv.script_ext));
    write_text(rollback.c_str(), update_rollback_bat());
    std::string apply = proj_from_game(proj_script(PROJ_LAUNCHER_APPLY, conv.script_ext));
    if (!write_text(apply.c_str(), conv.batch_scripts ? LAUNCHER_APPLY_BAT : LAUNCHER_APPLY_SH))
        return held(run, archive, tr("err_build_start"), 0);
    if (int checked = check_archive(run, archive)) return checked < 0 ? 0 : checked;
    std::string script =
        conv.here + proj_native(proj_script(PROJ_LAUNCHER_APPLY, conv.script_ext), conv.dir_sep);
    char reason[160] = "";
    work_apply_reset_cause();
    // "checked": the script doesn't read the archive again after the check above
    const char *args[] = {resume ? "resume" : "new", "checked", nullptr};
    int code = work_run_script(
        run, script.c_str(), args, nullptr,
        [](work_run &, const char *line, char *out) { on_apply_line(line, out); }, reason);
    if (code == UPDATE_APPLY_DONE) {
        work_lock lock;
        g_m.state.update_run = RUN_DONE;
        return 1;
    }
    if (code == UPDATE_APPLY_DAMAGED) {
        damaged(run);
        return 2;
    }
    // An archive without a project never applies however often it is resumed: it is refused
    // once, not fetched again for the same version, and the untouched project stays.
    if (code == UPDATE_APPLY_NO_PROJECT || code == UPDATE_APPLY_REFUSED) {
        refused(run, archive, reason);
        return 2;
    }
    // Windows without tar.exe (before Windows 10 1803) can't unpack any update: the player is
    // told so in their language, and where to get the new version instead.
    if (code == UPDATE_APPLY_NO_UNPACKER && conv.batch_scripts)
        return held(run, archive, tr("err_old_windows"), 0.05f);
    return held(run, archive, reason[0] ? reason : tr("err_build_start"), 0.05f);
}
