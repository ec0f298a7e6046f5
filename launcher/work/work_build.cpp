// The build run: the project's build script, its progress lines and its outcome.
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

void on_build_line(work_run &run, const char *line, char *fail_line) {
    float frac = 0;
    char step[160];
    int r = parse_build_line(line, &frac, step, sizeof step);
    if (r == 2) {
        // the script's reason in the launcher's words: "BUILD FAILED: <reason>"
        std::string_view reason = std::string_view(step).substr(12);
        while (!reason.empty() && (reason.front() == ':' || reason.front() == ' '))
            reason.remove_prefix(1);
        if (reason.empty())
            std::snprintf(fail_line, 200, "%s", tr("err_build"));
        else
            std::snprintf(fail_line, 200, tr("err_build_reason"), std::string(reason).c_str());
    } else if (r == 1 && std::strcmp(step, "Done") == 0 && run.in_hi < 1) {
        // The build's end is not the run's: the bar goes on, the words of the last step stay.
        progress_line shown;
        {
            work_lock look(WORK_LOOK);
            shown = g_m.install;
        }
        char right[16];
        std::snprintf(right, sizeof right, "%d%%",
                      static_cast<int>(install_frac(run.in_lo, run.in_hi, frac) * 100));
        bar(run, &g_m.install, shown.text, right, frac, LINE_PLAIN);
        work_lock lock;
        g_m.install.words = shown.words;
    } else if (r == 1) {
        char text[200], right[16];
        std::snprintf(text, sizeof text, tr("in_build"), tr(step));
        // The place on the whole install bar, not the build's own share of it.
        std::snprintf(right, sizeof right, "%d%%",
                      static_cast<int>(install_frac(run.in_lo, run.in_hi, frac) * 100));
        bar(run, &g_m.install, text, right, frac, LINE_PLAIN);
        work_lock lock;
        line_words_keep(&g_m.install, "in_build", step, nullptr, 1);
    }
}

static int64_t launcher_stamp() {
    int64_t t = 0;
    return plat_file_time(plat_conv().launcher_exe, &t) ? t : 0;
}

int work_run_script(work_run &run, const char *script, const char *const *args,
                    const char *const *env,
                    void (*on_line)(work_run &run, const char *line, char *out), char *out) {
    const plat_conventions &conv = plat_conv();
    std::vector<const char *> argv = {conv.shell};
    if (conv.shell_flag) argv.push_back(conv.shell_flag);
    argv.push_back(script);
    for (const char *const *a = args; *a; ++a) argv.push_back(*a);
    argv.push_back(nullptr);
    proc *p = proc_start(argv.data(), env, "..");
    if (!p) return -1;
    char line[1024];
    int r;
    while ((r = proc_read_line(p, line, sizeof line)) != -1) {
        if (r == 1)
            on_line(run, line, out);
        else
            proc_wait(p, PROC_PAUSE_MS);
    }
    int code = proc_exit_code(p);
    proc_free(p);
    return code;
}

static void build_failed(int code, const char *fail_line) {
    const char *reason = code == -1     ? tr("err_build_start")
                         : fail_line[0] ? fail_line
                                        : tr("err_build");
    char message[260];
    const plat_conventions &conv = plat_conv();
    std::string rollback = proj_from_game(proj_script(PROJ_ROLLBACK, conv.script_ext));
    // After an update, the way back is worth saying, as the player's system names it.
    std::string shown = proj_native(proj_script(PROJ_ROLLBACK, conv.script_ext), conv.dir_sep);
    char back[VERSION_TEXT_SIZE];
    work_backup_version(back);
    bool updated = plat_file_opens(proj_from_game(PROJ_ARCHIVE).c_str());
    // The window offers the way back itself (GO BACK); the script is named where it can't.
    if (updated && back[0])
        std::snprintf(message, sizeof message, tr("err_build_go_back"), reason, back);
    else if (updated && plat_file_opens(rollback.c_str()))
        std::snprintf(message, sizeof message, tr("err_build_rollback"), reason, shown.c_str());
    else
        std::snprintf(message, sizeof message, "%s", reason);
    work_lock lock;
    std::snprintf(g_m.install.text, sizeof g_m.install.text, "%.199s", message);
    g_m.install.right[0] = 0;
    g_m.install.mark = LINE_FAILED;
    g_m.state.build_run = RUN_FAILED;
}

int build_game(work_run &run, const char *rom_arg) {
    run.launcher_replaced = false;
    {
        work_lock lock;
        g_m.state.build_run = RUN_RUNNING;
    }
    char text[200];
    std::snprintf(text, sizeof text, "%s", tr("st_building"));
    bar(run, &g_m.install, text, "", 0.01f, LINE_PLAIN);
    char fail_line[200] = "";
    char rom[64];
    std::snprintf(rom, sizeof rom, "%s", rom_arg);
    for (char *c = rom; *c; ++c)
        if (*c == '/') *c = plat_conv().dir_sep;
    int64_t before = launcher_stamp();
    std::string script = std::string(plat_conv().here) + plat_conv().build_script;
    const char *args[] = {"--prepare", rom, nullptr};
    const char *env[] = {"VLMR_NOPAUSE=1", nullptr};
    int code = work_run_script(run, script.c_str(), args, env, on_build_line, fail_line);
    if (code != 0) {
        build_failed(code, fail_line);
        return 0;
    }
    // The update that was just put in place is complete now, once it is on the disk; its copy
    // of the version before stays for the way back, but no later update may take it for its own.
    if (update_finish("..")) {
        plat_delete(proj_from_game(PROJ_KEPT).c_str());
        plat_delete(proj_from_game(PROJ_KEEP_BACKUP).c_str());
    } else {
        std::fprintf(stderr, "launcher: the new version couldn't be synced to the disk: %s\n",
                     plat_error_words(plat_last_error()).c_str());
    }
    if (launcher_stamp() != before) run.launcher_replaced = true;
    work_lock lock;
    g_m.state.build_run = RUN_DONE;
    return 1;
}
