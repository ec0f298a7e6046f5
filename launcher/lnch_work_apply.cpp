// Putting a downloaded update in place with the apply script.
#include "lnch_ini.h"
#include "lnch_proc.h"
#include "lnch_text.h"
#include "lnch_work.h"
#include "platform.h"
#include "update.h"

#include <cstdio>
#include <cstring>
#include <string>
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

// cmd's echo keeps the blank before a following "&", so the reason's end is trimmed.
void on_apply_line(const char *line, char *reason) {
    if (std::strncmp(line, "FAILED ", 7) != 0) return;
    std::snprintf(reason, 160, "%.150s", line + 7);
    for (size_t n = std::strlen(reason); n > 0 && (reason[n - 1] == ' ' || reason[n - 1] == '\t');)
        reason[--n] = 0;
}

static void apply_failed(const char *text, float frac) {
    SDL_LockMutex(g_m.lock);
    std::snprintf(g_m.install.text, sizeof g_m.install.text, "%.199s", text);
    g_m.install.right[0] = 0;
    g_m.install.frac = frac;
    g_m.install.mark = LINE_FAILED;
    g_m.state.update_run = RUN_FAILED;
    model_unlock();
}

static void damaged() {
    SDL_LockMutex(g_m.lock);
    std::snprintf(g_m.download.text, sizeof g_m.download.text, "%.199s", tr("err_update_damaged"));
    g_m.download.right[0] = 0;
    g_m.download.frac = 1;
    g_m.download.mark = LINE_FAILED;
    model_unlock();
    bar(&g_m.install, "", "", 0, LINE_PLAIN);
    SDL_LockMutex(g_m.lock);
    g_m.state.update_run = RUN_SKIPPED;
    g_m.state.update_waiting = 0;
    g_m.state.fetch_failed = 1;
    model_unlock();
}

int do_apply(int resume) {
    const plat_conventions &conv = plat_conv();
    SDL_LockMutex(g_m.lock);
    g_m.state.update_run = RUN_RUNNING;
    model_unlock();
    bar(&g_m.install, tr("in_copy"), "", 0.05f, LINE_PLAIN);
    // A new update makes its own copy of the version before: a marker left by an earlier
    // update would let a resume of this one skip the copy and keep the older version.
    if (!resume) plat_delete("../update/previous/backup-whole.txt");
    std::string rollback = std::string("../update/rollback") + conv.script_ext;
    write_text(rollback.c_str(), update_rollback_bat());
    std::string apply = std::string("../update/launcher-apply") + conv.script_ext;
    if (!write_text(apply.c_str(), conv.batch_scripts ? LAUNCHER_APPLY_BAT : LAUNCHER_APPLY_SH)) {
        apply_failed(tr("err_build_start"), 0);
        return 0;
    }
    std::string script =
        std::string(conv.here) + "update" + conv.dir_sep + "launcher-apply" + conv.script_ext;
    char reason[160] = "";
    const char *args[] = {resume ? "resume" : "new", nullptr};
    int code = work_run_script(script.c_str(), args, nullptr, on_apply_line, reason);
    if (code == 0) {
        SDL_LockMutex(g_m.lock);
        g_m.state.update_run = RUN_DONE;
        model_unlock();
        return 1;
    }
    // An archive without a project never applies however often it is resumed: like a damaged
    // one it goes (a later online run fetches it again), and the untouched project stays.
    if (code == 3) plat_delete("../update/download.zip");
    if (code == 2 || code == 3) {
        damaged();
        return 2;
    }
    apply_failed(reason[0] ? reason : tr("err_build_start"), 0.05f);
    return 0;
}
