// The shared model, the worker's lifecycle and the order of a run's steps.
#include "work/work_inner.h"

#include "core/ini.h"
#include "core/text.h"
#include "platform.h"
#include "update.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Worker only: the run state its steps are handed.
static work_run g_run;

// Guarded by g_m.lock.
static char g_notes_lang[8];
static std::string g_rom_src; // whole, however long the path
// Main thread only.
static SDL_Thread *g_thread;
// Shared without the lock: g_done orders the hand-over of a finished run to the main thread.
static std::atomic<int> g_done{1};
static std::atomic<int> g_restart{0};
// Set by the main thread's RETRY, taken by the next run as it begins.
static std::atomic<int> g_forget_refusal{0};
// Set by the main thread's "Go back": the next run puts the version before back.
static std::atomic<int> g_go_back{0};
// Worker only: the run's own copy of the state, taken at the refresh points.
static lstate g_copy;

static void copy_lang(const char *lang) {
    std::snprintf(g_notes_lang, sizeof g_notes_lang, "%.7s", lang ? lang : "");
}

// --- lifecycle ---

void work_init(const char *notes_lang) {
    copy_lang(notes_lang);
    // The fetch and the version check word their reasons in the player's language too.
    update_set_texts(tr);
    std::string old = std::string(plat_conv().launcher_exe) + ".old";
    plat_delete(old.c_str());
    work_lock lock;
    g_rom_src.clear();
    g_m.state.online = -1;
    scan_local();
    g_m.news_count = news_local("notes", g_notes_lang, g_m.news, 3);
    g_m.news_from_notes = 1;
    std::snprintf(g_m.download.text, sizeof g_m.download.text, "%s", tr("dl_waiting"));
    std::snprintf(g_m.install.text, sizeof g_m.install.text, "%s", tr("dl_waiting"));
}

static void start_run() {
    if (g_thread) {
        SDL_WaitThread(g_thread, nullptr);
        g_thread = nullptr;
    }
    g_done = 0;
    {
        work_lock lock;
        g_m.busy = 1;
    }
    g_thread = SDL_CreateThread(work_thread, "work", nullptr);
    if (g_thread) return;
    g_done = 1;
    work_lock lock;
    g_m.busy = 0;
    std::snprintf(g_m.install.text, sizeof g_m.install.text, "%s", tr("err_thread"));
    g_m.install.mark = LINE_FAILED;
}

void work_start() {
    if (g_done == 1) start_run();
}

void work_retry() {
    if (g_done != 1) return;
    g_forget_refusal = 1;
    start_run();
}

int work_go_back() {
    if (g_done != 1) return 0;
    g_go_back = 1;
    start_run();
    // A run that didn't start must not turn the next one into a rollback.
    if (!g_thread) g_go_back = 0;
    return g_thread ? 1 : 0;
}

int work_poll() {
    if (g_done == 0 || g_restart == 0) return 0;
    g_restart = 0;
    plat_set_env("VLMR_LAUNCHER_RESTARTED", "1");
    std::string self = std::string(plat_conv().here) + plat_conv().launcher_exe;
    const char *argv[] = {self.c_str(), nullptr};
    if (!plat_spawn_detached(argv, nullptr, nullptr)) return 0;
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    return SDL_PushEvent(&quit);
}

void work_stop() {
    if (g_thread && g_done == 1) {
        SDL_WaitThread(g_thread, nullptr);
        g_thread = nullptr;
    }
}

// A version taken back by a rollback that nothing newer has replaced yet: the download line
// says so while GitHub offers no other (or can't be asked).
static bool taken_back_shown(const lstate &s) {
    return s.skipped_version[0] && update_newer(s.skipped_version, s.local_version) &&
           (!s.remote_version[0] || !update_newer(s.remote_version, s.skipped_version));
}

// The download line's closing words: done, offline, a version taken back, or a newer version
// the player chose not to fetch. The caller holds the lock.
static void closing_download_text() {
    const lstate &s = g_m.state;
    progress_line &d = g_m.download;
    char right[sizeof d.right];
    std::memcpy(right, d.right, sizeof right);
    if (taken_back_shown(s))
        line_say(&d, "upd_taken_back", s.skipped_version, s.local_version, 0, right, d.frac,
                 d.mark);
    else if (s.online == 1 && s.update_check == 0 && s.remote_version[0] &&
             update_newer(s.remote_version, s.local_version))
        line_say(&d, "update_available", s.remote_version, nullptr, 0, right, d.frac, d.mark);
    else
        line_say(&d, s.online == 1 ? "dl_done" : "st_offline", nullptr, nullptr, 0, right, d.frac,
                 d.mark);
}

// A plain line that only waits ("Waiting", "Choose your ROM ...") says so in the language now
// chosen; whatever else a line says stays as it was written. The caller holds the lock.
static void retext_waiting(progress_line *line) {
    if (line->mark != LINE_PLAIN) return;
    for (const char *key : {"dl_waiting", "st_rom", "st_rom_drop"})
        for (int lang = LANG_ENGLISH; lang <= LANG_SPANISH; ++lang)
            if (std::strcmp(line->text, tr_in(key, lang)) == 0) {
                std::snprintf(line->text, sizeof line->text, "%s", tr(key));
                return;
            }
}

void work_news_language(const char *notes_lang) {
    work_lock lock;
    copy_lang(notes_lang);
    line_retext(&g_m.download);
    line_retext(&g_m.install);
    retext_waiting(&g_m.download);
    retext_waiting(&g_m.install);
    if (g_m.news_from_notes)
        g_m.news_count = news_local("notes", g_notes_lang, g_m.news, 3);
    else
        news_titles_from_notes(g_m.news, g_m.news_count, g_notes_lang);
    if (g_m.busy) return;
    if (g_m.download.mark == LINE_DONE) closing_download_text();
    if (g_m.install.mark == LINE_DONE)
        std::snprintf(g_m.install.text, sizeof g_m.install.text, "%s",
                      tr(lstate_status_key(&g_m.state)));
}

void work_set_rom(const char *path) {
    {
        work_lock lock;
        g_rom_src = path ? path : "";
    }
    if (g_done == 1) start_run();
}

void work_settings_changed() {
    bool start = false;
    {
        work_lock lock;
        char *raw = nullptr;
        ini_load("settings.ini", &raw);
        ini_text text(raw);
        lstate_settings(text.get(), &g_m.state);
        const lstate &s = g_m.state;
        start = s.updates_supported && s.pack_wanted && !s.pack_installed && !g_m.busy;
    }
    if (start && g_done == 1) start_run();
}

void work_request_restart() {
    g_restart = 1;
}

// --- the run ---

void work_refresh() {
    work_lock lock;
    int online = g_m.state.online;
    scan_local();
    g_m.state.online = online;
    g_copy = g_m.state;
}

static void copy_state() {
    work_lock lock;
    g_copy = g_m.state;
}

static void next_window(float share, float rest) {
    float start = g_run.in_hi < 1 ? g_run.in_hi : g_run.in_lo;
    install_share(start, share, rest, &g_run.in_lo, &g_run.in_hi);
}

static void set_run(int32_t lstate::*field, int kind) {
    work_lock lock;
    g_m.state.*field = kind;
}

// The files whose names this run owns: a folder at one is moved out of the way first.
static void clear_owned_paths() {
    const plat_conventions &conv = plat_conv();
    const std::string paths[] = {proj_from_game(proj_script(PROJ_LAUNCHER_APPLY, conv.script_ext)),
                                 proj_from_game(proj_script(PROJ_ROLLBACK, conv.script_ext)),
                                 proj_from_game(PROJ_ARCHIVE),
                                 PROJ_BUILT_ROM,
                                 proj_from_game(PROJ_ROM_NDS),
                                 proj_from_game(PROJ_ROM_ZIP)};
    for (const std::string &path : paths) work_clear_way(path.c_str());
}

static void begin_run() {
    // RETRY tries again what was set aside: a refused update, and a version taken back.
    if (g_forget_refusal.exchange(0)) {
        work_forget_refusal();
        plat_delete(proj_from_game(PROJ_SKIPPED).c_str());
    }
    // What a copy stopped by a power cut or a kill left: no run of this launcher is copying.
    work_remove_stale_parts();
    clear_owned_paths();
    work_lock lock;
    std::memcpy(g_run.lang, g_notes_lang, sizeof g_run.lang);
    scan_local();
    g_m.state.update_run = g_m.state.build_run = g_m.state.pack_run = RUN_IDLE;
    g_m.state.fetch_failed = 0;
    g_m.state.update_held = 0;
    g_m.news_limit_reset = 0;
    g_m.rom_label[0] = g_m.rom_entry[0] = 0;
    line_set(&g_m.download, tr("dl_waiting"), "", 0, LINE_PLAIN);
    line_set(&g_m.install, tr("dl_waiting"), "", 0, LINE_PLAIN);
    g_run.in_lo = g_run.in_hi = 0;
}

static void publish_check(const update_check_result &check, const char *branch) {
    work_lock lock;
    lstate &s = g_m.state;
    s.online = check.ok ? 1 : 0;
    if (!check.ok && check.error[0])
        std::snprintf(g_m.download.right, sizeof g_m.download.right, "%.79s", check.error);
    const char *remote = "";
    if (check.ok)
        remote = std::strcmp(branch, "main") == 0 ? check.main_version : check.stable_version;
    std::snprintf(s.remote_version, sizeof s.remote_version, "%.31s", remote);
    g_copy = s;
}

// The release list: from the test source when one is set, else from GitHub (the run's one
// call to its REST API). Null when none was obtained; the caller frees it. *limit_reset is
// the reset time when GitHub turned the call away for this hour, else 0.
static char *release_list(int64_t *limit_reset) {
    *limit_reset = 0;
    std::string source;
    if (plat_get_env("VLMR_UPDATE_SOURCE", &source) && !source.empty()) {
        char path[1024];
        std::snprintf(path, sizeof path, "%s/releases.json", source.c_str());
        FILE *f = plat_fopen(path, "rb");
        if (!f) return nullptr;
        char *body = static_cast<char *>(std::calloc(1048576, 1));
        if (body) std::fread(body, 1, 1048575, f);
        std::fclose(f);
        return body;
    }
    std::string where = std::string("/repos/") + UPDATE_REPO + "/releases?per_page=10";
    char *body = nullptr;
    uint64_t size = 0;
    char err[160];
    update_api_get(API_HOST, where.c_str(), &body, &size, 1048576, limit_reset, err, sizeof err);
    return body;
}

// The note under the news when GitHub's hourly limit sent them back to the local notes.
void news_limit_note(int64_t limit_reset, char *note, size_t size) {
    int hour = 0, minute = 0;
    char clock[16];
    if (plat_local_clock(limit_reset, &hour, &minute))
        std::snprintf(clock, sizeof clock, "%02d:%02d", hour, minute);
    else
        std::snprintf(clock, sizeof clock, "?");
    std::snprintf(note, size, tr("news_limit"), clock);
}

static void refresh_news() {
    int64_t limit_reset = 0;
    std::unique_ptr<char, decltype(&std::free)> body(release_list(&limit_reset), std::free);
    if (limit_reset) {
        work_lock lock;
        g_m.news_limit_reset = limit_reset;
        return;
    }
    if (!body) return;
    news_item items[3] = {};
    int n = news_from_github(body.get(), items, 3);
    if (n < 1) return;
    news_titles_from_notes(items, n, g_run.lang);
    work_lock lock;
    std::memcpy(g_m.news, items, sizeof items);
    g_m.news_count = n;
    g_m.news_from_notes = 0;
}

enum next_step { TO_BUILD, TO_PACK, TO_STOP };

static next_step after_apply(int result) {
    if (result == 1) return TO_BUILD;
    if (result == 2) return g_copy.game_built ? TO_PACK : TO_BUILD;
    work_refresh();
    return TO_STOP;
}

// The download's own failures on this machine (the update folder can't be written, the disk
// is full): GitHub answered, and the installed version plays on.
static bool failed_here(const char *err) {
    for (const char *key : {"net_folder", "net_disk", "net_path_long"}) {
        std::string_view text = tr(key);
        text = text.substr(0, text.find('%'));
        if (!text.empty() && std::string_view(err).starts_with(text)) return true;
    }
    return false;
}

static void dl_progress(int64_t done, int64_t total, int64_t) {
    on_dl(g_run, done, total);
}

// `resume`: the download replaces a kept archive whose apply may have begun, so the copy of
// the version before that it made is kept.
static next_step download_update(const char *branch, const std::string &archive, int resume) {
    set_run(&lstate::update_run, RUN_RUNNING);
    {
        work_lock lock;
        line_say(&g_m.download, "dl_update", g_copy.remote_version, nullptr, 0, "", 0, LINE_PLAIN);
    }
    g_run.dl_t0 = 0;
    plat_make_dir(proj_from_game(PROJ_UPDATE_FOLDER).c_str());
    char err[160] = "";
    if (update_download(branch, archive.c_str(), dl_progress, err, sizeof err)) {
        {
            work_lock lock;
            g_m.download.frac = 1;
            g_m.download.mark = LINE_DONE;
        }
        work_note_download(g_copy.remote_version);
        next_window(1, g_copy.pack_wanted ? 9 : 6);
        return after_apply(do_apply(g_run, archive, resume));
    }
    work_lock lock;
    line_say(&g_m.download, "err_download", err, nullptr, 0, "", g_m.download.frac, LINE_FAILED);
    // A kept archive stays as it was: it doesn't keep the installed version from being played.
    g_m.state.update_held = g_copy.update_waiting;
    if (failed_here(err)) {
        g_m.state.update_run = RUN_FAILED;
        g_m.state.update_held = 1;
    } else {
        g_m.state.online = 0;
        g_m.state.update_run = RUN_SKIPPED;
        g_m.state.fetch_failed = 1;
    }
    return g_copy.game_built ? TO_PACK : TO_BUILD;
}

// This version was refused before: said again, not fetched again.
static void say_refused() {
    char text[200];
    work_refusal_line(text, sizeof text);
    work_lock lock;
    line_set(&g_m.download, text, "", 1, LINE_FAILED);
}

// GitHub's version may be fetched: newer than `than`, neither refused nor taken back.
static bool worth_fetching(const lstate &c, const char *than) {
    return c.online && c.update_check && c.remote_version[0] &&
           update_newer(c.remote_version, than) &&
           std::strcmp(c.remote_version, c.refused_version) != 0 &&
           std::strcmp(c.remote_version, c.skipped_version) != 0;
}

static next_step update_step(const char *branch) {
    const lstate &c = g_copy;
    // The update's archive, from its download through its check to its apply.
    const std::string archive = proj_from_game(PROJ_ARCHIVE);
    // A launcher started outside its project (a release unpacked into Downloads) would
    // otherwise take the folder above for the project, back it up and unpack over it.
    if (!c.in_project) {
        set_run(&lstate::update_run, RUN_SKIPPED);
        work_lock lock;
        line_set(&g_m.install, tr("err_not_project"), "", 0, LINE_FAILED);
        return TO_STOP;
    }
    if (c.update_waiting) {
        // A newer version than the kept archive's replaces it rather than being put off.
        char kept[VERSION_TEXT_SIZE];
        work_kept_version(kept);
        if (kept[0] && worth_fetching(c, kept)) return download_update(branch, archive, 1);
        next_window(1, c.pack_wanted && c.online == 1 ? 9 : 6);
        return after_apply(do_apply(g_run, archive, 1));
    }
    if (c.online && c.update_check && c.remote_version[0] &&
        update_newer(c.remote_version, c.local_version)) {
        if (worth_fetching(c, c.local_version))
            return download_update(branch, archive, work_keeps_backup());
        if (std::strcmp(c.remote_version, c.refused_version) == 0) say_refused();
    }
    set_run(&lstate::update_run, RUN_SKIPPED);
    return c.game_built ? TO_PACK : TO_BUILD;
}

// A ROM the player put in the rom folder: the project's own copy first, then any file
// with a ROM's extension.
static std::string find_rom() {
    for (const char *copy : {PROJ_ROM_NDS, PROJ_ROM_ZIP})
        if (plat_file_opens(proj_from_game(copy).c_str())) return proj_from_game(copy);
    const std::string folder = proj_from_game(PROJ_ROM_FOLDER);
    const std::string_view copies =
        std::string_view(PROJ_ROM_STEM).substr(std::strlen(PROJ_ROM_FOLDER) + 1);
    std::vector<std::string> names;
    if (!plat_list_dir(folder.c_str(), &names)) return "";
    for (const std::string &name : names)
        if (rom_kind_ok(name.c_str()) && !std::string_view(name).starts_with(copies))
            return folder + "/" + name;
    return "";
}

static std::string base_name(const std::string &path) {
    size_t cut = path.find_last_of(plat_conv().dir_sep == '/' ? "/" : "/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// What the cartridge header says, before a byte is copied: a file that can't be a whole DS
// ROM is refused at once with its own words, and a chosen one is forgotten, so that VERIFY
// looks in the rom folder again. 1 when it goes on, with the copy's line in `copying`.
static int rom_judged(const std::string &src, line_words *copying) {
    rom_check c;
    int r = work_rom_check(src.c_str(), &c);
    if (r == ROM_WHOLE || r == ROM_UNJUDGED) {
        char label[24] = "";
        if (r == ROM_WHOLE) rom_label(c.header, label, sizeof label);
        work_lock lock;
        std::snprintf(g_m.rom_label, sizeof g_m.rom_label, "%s", label);
        std::snprintf(g_m.rom_entry, sizeof g_m.rom_entry, "%s", c.nds_entries > 1 ? c.entry : "");
        *copying = {};
        const char *key = !label[0]          ? "rom_copy"
                          : g_m.rom_entry[0] ? "rom_copy_entry"
                                             : "rom_copy_named";
        std::snprintf(copying->key, sizeof copying->key, "%s", key);
        std::snprintf(copying->arg[0], sizeof copying->arg[0], "%s", label);
        std::snprintf(copying->arg[1], sizeof copying->arg[1], "%s", g_m.rom_entry);
        return 1;
    }
    const char *key = r == ROM_CUT_SHORT    ? "rom_cut_short"
                      : r == ROM_ZIP_NO_NDS ? "rom_zip_no_nds"
                                            : "rom_not_ds";
    {
        work_lock lock;
        line_say(&g_m.install, key, base_name(src).c_str(), nullptr, 0, "", 0, LINE_FAILED);
        if (g_rom_src == src) g_rom_src.clear();
    }
    set_run(&lstate::build_run, RUN_FAILED);
    return 0;
}

// Decides the build's ROM argument, copying the player's ROM into the project when
// needed. 1 with `arg` set; 0 when there is no ROM or the copy failed (the run stops).
static int rom_argument(char *arg, size_t size) {
    if (plat_file_opens(PROJ_BUILT_ROM)) {
        std::snprintf(arg, size, "%s/%s", PROJ_GAME_FOLDER, PROJ_BUILT_ROM);
        return 1;
    }
    std::string src;
    {
        work_lock lock;
        src = g_rom_src;
    }
    if (src.empty()) src = find_rom();
    if (src.empty()) return 0;
    if (!work_rom_fits(src.c_str())) {
        {
            work_lock lock;
            line_say(&g_m.install, "err_rom_too_big", nullptr, nullptr, 0, "", 0, LINE_FAILED);
        }
        set_run(&lstate::build_run, RUN_FAILED);
        return 0;
    }
    line_words copying;
    if (!rom_judged(src, &copying)) return 0;
    if (std::string_view(src).starts_with(proj_from_game(PROJ_ROM_STEM))) {
        std::snprintf(arg, size, "%.60s", src.c_str() + std::strlen(PROJ_FROM_GAME));
        return 1;
    }
    std::snprintf(arg, size, "%s%s", PROJ_ROM_STEM,
                  rom_kind(src.c_str()) == ROM_KIND_ZIP ? "zip" : "nds");
    std::string dest = proj_from_game(arg);
    char text[200];
    std::snprintf(text, sizeof text, tr(copying.key), copying.arg[0], copying.arg[1]);
    bar(g_run, &g_m.install, text, "", 0.01f, LINE_PLAIN);
    {
        work_lock lock;
        line_words_keep(&g_m.install, copying.key, copying.arg[0], copying.arg[1], 0);
    }
    plat_make_dir(proj_from_game(PROJ_ROM_FOLDER).c_str());
    g_run.copy_error = work_copy_file(src.c_str(), dest.c_str());
    if (g_run.copy_error == 0) return 1;
    {
        work_lock lock;
        line_say(&g_m.install, "err_rom_copy", plat_error_text(g_run.copy_error).c_str(), nullptr,
                 0, "", 0, LINE_FAILED);
    }
    set_run(&lstate::build_run, RUN_FAILED);
    return 0;
}

static next_step build_step() {
    next_window(6, g_copy.pack_wanted && g_copy.online == 1 ? 3 : 0);
    char arg[64];
    if (!rom_argument(arg, sizeof arg)) {
        work_refresh();
        return TO_STOP;
    }
    int built = build_game(g_run, arg);
    work_refresh();
    if (g_run.launcher_replaced) work_request_restart();
    return built ? TO_PACK : TO_STOP;
}

// The HD pack, when wanted and online; false when the run must stop.
static bool pack_step(bool built) {
    if (!built) {
        set_run(&lstate::build_run, RUN_SKIPPED);
        work_refresh();
    }
    if (!(g_copy.pack_wanted && g_copy.online == 1)) {
        set_run(&lstate::pack_run, RUN_SKIPPED);
        return true;
    }
    next_window(3, 0);
    // The pack shows its progress on the download line; a failure already there (a damaged
    // update) is put back afterwards, unless the pack failed there itself.
    progress_line before;
    {
        work_lock lock;
        before = g_m.download;
    }
    pack_result r = pack_run(g_run);
    work_lock lock;
    if (before.mark == LINE_FAILED && g_m.download.mark != LINE_FAILED) g_m.download = before;
    if (r == PACK_OK) {
        g_m.state.pack_run = RUN_DONE;
        return true;
    }
    if (r == PACK_OFFLINE) {
        g_m.state.online = 0;
        g_m.state.pack_run = RUN_SKIPPED;
        g_m.state.fetch_failed = 1;
        return true;
    }
    g_m.state.pack_run = RUN_FAILED;
    return false;
}

static void rescan_keeping_online() {
    int online = g_m.state.online;
    scan_local();
    g_m.state.online = online;
}

static void finish_success() {
    {
        work_lock lock;
        rescan_keeping_online();
        const lstate &s = g_m.state;
        if (g_m.download.mark != LINE_FAILED) {
            line_set(&g_m.download, "", "", 1, s.online == 1 ? LINE_DONE : LINE_PLAIN);
            closing_download_text();
        }
        char right[80];
        std::snprintf(right, sizeof right, "%s%s%s", s.local_version,
                      g_m.pack_label[0] ? " \xC2\xB7 " : "", g_m.pack_label);
        line_say(&g_m.install, lstate_status_key(&s), nullptr, nullptr, 0, right, 1, LINE_DONE);
        g_m.busy = 0;
    }
    g_done = 1;
}

static void finish_stopped() {
    {
        work_lock lock;
        rescan_keeping_online();
        // "Choose your ROM" never covers a failure: a ROM chosen then would only meet it again.
        const lstate &s = g_m.state;
        bool failed = s.update_run == RUN_FAILED || s.build_run == RUN_FAILED ||
                      s.pack_run == RUN_FAILED || g_m.install.mark == LINE_FAILED;
        if (s.rom_needed && !failed)
            line_say(&g_m.install, "st_rom_drop", nullptr, nullptr, 0, "", 0, LINE_PLAIN);
        // After a failure nothing waits for a download any more: the line says how it ended.
        if (failed && g_m.download.mark == LINE_PLAIN &&
            std::strcmp(g_m.download.text, tr("dl_waiting")) == 0) {
            closing_download_text();
            g_m.download.frac = 1;
            g_m.download.mark = s.online == 1 ? LINE_DONE : LINE_PLAIN;
        }
        g_m.busy = 0;
    }
    g_done = 1;
}

// The player's "Go back": the rollback script puts the copy of the version before back, the
// launcher builds it, and the version left is skipped from then on.
static void go_back_run() {
    char taken[VERSION_TEXT_SIZE], back[VERSION_TEXT_SIZE];
    {
        work_lock lock;
        std::memcpy(taken, g_m.state.local_version, sizeof taken);
        std::memcpy(back, g_m.state.backup_version, sizeof back);
        // This run asks nothing of GitHub: unasked, it decides as an offline run does.
        if (g_m.state.online == -1) g_m.state.online = 0;
        g_copy = g_m.state;
    }
    set_run(&lstate::update_run, RUN_RUNNING);
    char text[200];
    std::snprintf(text, sizeof text, tr("in_go_back"), back[0] ? back : "?");
    next_window(1, 6);
    bar(g_run, &g_m.install, text, "", 0.05f, LINE_PLAIN);
    const plat_conventions &conv = plat_conv();
    std::string script =
        conv.here + proj_native(proj_script(PROJ_ROLLBACK, conv.script_ext), conv.dir_sep);
    const char *args[] = {"launcher", nullptr};
    char reason[160] = "";
    int code = work_run_script(
        g_run, script.c_str(), args, nullptr,
        [](work_run &, const char *line, char *out) { on_apply_line(line, out); }, reason);
    if (code != 0) {
        std::snprintf(text, sizeof text, tr("err_go_back"),
                      reason[0] ? reason : tr("err_build_start"));
        {
            work_lock lock;
            line_set(&g_m.install, text, "", g_m.install.frac, LINE_FAILED);
            g_m.state.update_run = RUN_FAILED;
            // The game folder is never copied back: the built game there still plays.
            g_m.state.update_held = 1;
        }
        work_refresh();
        return finish_stopped();
    }
    // The archive went with the rollback: its record goes too.
    plat_delete(proj_from_game(PROJ_KEPT).c_str());
    // A rollback script written before the skip was its task leaves it to the launcher.
    const std::string skipped = proj_from_game(PROJ_SKIPPED);
    if (taken[0] && !plat_file_opens(skipped.c_str()))
        work_write_record(skipped.c_str(), std::string(taken) + "\n");
    set_run(&lstate::update_run, RUN_DONE);
    work_refresh();
    next_step next = build_step();
    bool ok = next == TO_PACK && pack_step(true);
    ok ? finish_success() : finish_stopped();
}

// A ROM the player chose is judged before anything else of the run: a file that can't be one
// is refused at once, not after the version check. A file too large for a DS is left to the
// ROM step, which says so.
static bool chosen_rom_refused() {
    std::string src;
    {
        work_lock lock;
        src = g_rom_src;
    }
    line_words copying;
    if (src.empty() || plat_file_opens(PROJ_BUILT_ROM) || !work_rom_fits(src.c_str())) return false;
    return !rom_judged(src, &copying);
}

int work_thread(void *) {
    // a refusal leaves the rest of the screen as the last run left it
    if (chosen_rom_refused()) {
        {
            work_lock lock;
            g_m.rom_label[0] = g_m.rom_entry[0] = 0;
            g_m.busy = 0;
        }
        g_done = 1;
        work_wake();
        return 0;
    }
    begin_run();
    if (g_go_back.exchange(0)) {
        go_back_run();
        work_wake();
        return 0;
    }
    update_check_result check;
    update_check_now(&check);
    copy_state();
    char branch[8];
    std::snprintf(branch, sizeof branch, "%s", lstate_branch(g_copy.local_version));
    publish_check(check, branch);
    if (g_copy.online == 1) refresh_news();
    next_step next = update_step(branch);
    bool built = false;
    if (next == TO_BUILD) {
        next = build_step();
        built = next == TO_PACK;
    }
    bool ok = next == TO_PACK && pack_step(built);
    ok ? finish_success() : finish_stopped();
    work_wake(); // g_done is set: a restart asked for is taken up now
    return 0;
}
