// The HD pack run: the pack tool, followed through its status file.
#include "core/text.h"
#include "platform.h"
#include "work/proc.h"
#include "work/work_inner.h"

#include <cstdio>
#include <string>

// Runs the HD pack tool as a child process and turns the status file it leaves into progress on
// the launcher's download and install lines. pack_run clears the old status, starts the tool and
// hands it to follow, which polls until the output ends and returns the exit code. That code and
// one last status reading decide the result, and a failure is then written on one of the two
// lines. Writes to g_m happen under work_lock, whose release also wakes the window.
static constexpr const char *STATUS_FILE = "hd-pack-status.txt";

// Only the first line counts, up to 255 characters. A missing, empty or unparsable file gives 0,
// and callers then carry on without a new status.
int read_status(pack_status *st) {
    FILE *f = plat_fopen(STATUS_FILE, "rb");
    if (!f) return 0;
    char line[256];
    bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    return got && parse_pack_status(line, st) ? 1 : 0;
}

// The tool is missing or didn't start: said on the download line; the run stops.
static void failure_a(const char *key) {
    work_lock lock;
    std::snprintf(g_m.download.text, sizeof g_m.download.text, "%.199s", tr(key));
    g_m.download.right[0] = 0;
    g_m.download.frac = 0;
    g_m.download.mark = LINE_FAILED;
    g_m.state.pack_run = RUN_FAILED;
}

static void show_status(work_run &run, const pack_status &st) {
    if (st.kind == PACK_ST_DOWNLOAD) {
        char text[200], right[80];
        std::snprintf(text, sizeof text, tr("dl_pack"), st.part, st.parts);
        dl_right(run, st.done, st.total, right);
        float frac = st.total >= 1 ? static_cast<float>(st.done) / static_cast<float>(st.total) : 0;
        bar(run, &g_m.download, text, right, frac, LINE_PLAIN);
    } else if (st.kind == PACK_ST_INSTALL) {
        {
            // The inner scope ends the lock before bar takes it again below; the lock must not be
            // taken while already held.
            work_lock lock;
            g_m.download.frac = 1;
            g_m.download.mark = LINE_DONE;
            std::snprintf(g_m.download.text, sizeof g_m.download.text, "%s", tr("dl_done"));
            g_m.download.right[0] = 0;
        }
        char text[200];
        std::snprintf(text, sizeof text, tr("in_pack"), static_cast<int>(st.done),
                      static_cast<int>(st.total));
        float frac = st.total >= 1 ? static_cast<float>(st.done) / static_cast<float>(st.total) : 0;
        bar(run, &g_m.install, text, "", frac, LINE_PLAIN);
    }
}

// Drains the tool's output and shows its status about four times a second.
static int follow(work_run &run, proc *p) {
    char line[512];
    uint64_t last = 0;
    int r;
    while ((r = proc_read_line(p, line, sizeof line)) != -1) {
        // Output lines are dropped unread, and the status is looked at only when no line is ready.
        if (r == 1) continue;
        uint64_t now = run.ticks();
        if (now - last >= 250) {
            last = now;
            pack_status st;
            if (read_status(&st)) show_status(run, st);
        }
        // Sleeps just the rest of the quarter second: with last at 1000 and now at 1100 it waits
        // up to 150 ms; right after a refresh, the full 250.
        proc_wait(p, static_cast<int>(250 - (now - last)));
    }
    int code = proc_exit_code(p);
    proc_free(p);
    return code;
}

static void failure_b(pack_result result, int read, const pack_status &st) {
    char message[200];
    // st counts only when read is set; otherwise the general texts are used.
    bool failed_with_reason = read && st.kind == PACK_ST_FAILED;
    if (result == PACK_BUSY)
        std::snprintf(message, sizeof message, "%s", tr("err_hdpack_busy"));
    else if (result == PACK_OFFLINE)
        std::snprintf(message, sizeof message, tr("err_hdpack"),
                      failed_with_reason ? st.message : tr("err_github"));
    else if (failed_with_reason && st.message[0])
        std::snprintf(message, sizeof message, tr("err_hdpack"), st.message);
    else
        std::snprintf(message, sizeof message, "%s", tr("err_hdpack_local"));
    // A tool that stopped while installing is shown on the install line.
    progress_line *line = read && st.kind == PACK_ST_INSTALL ? &g_m.install : &g_m.download;
    work_lock lock;
    std::snprintf(line->text, sizeof line->text, "%.199s", message);
    line->right[0] = 0;
    line->mark = LINE_FAILED;
}

pack_result pack_run(work_run &run) {
    const plat_conventions &conv = plat_conv();
    pack_status st = {};
    if (pack_outcome(plat_file_opens(conv.pack_exe), 0, 0, &st) == PACK_TOOL_MISSING) {
        failure_a("err_hdpack_missing");
        return PACK_TOOL_MISSING;
    }
    {
        work_lock lock;
        g_m.state.pack_run = RUN_RUNNING;
    }
    // A status left by an earlier run must not be read as this one's.
    plat_delete(STATUS_FILE);
    // Zero means no speed reference is taken yet, so an earlier download's start doesn't count in
    // this one's speed.
    run.dl_t0 = 0;
    std::string exe = std::string(conv.here) + conv.pack_exe;
    const char *argv[] = {exe.c_str(), "--foreground", nullptr};
    proc *p = proc_start(argv, nullptr, nullptr);
    if (!p) {
        failure_a("err_hdpack_local");
        return PACK_FAILED;
    }
    int code = follow(run, p);
    // Read once more after the exit, since the tool may have written its final status after the
    // last poll.
    int read = read_status(&st);
    pack_result result = pack_outcome(1, code, read, &st);
    if (result != PACK_OK) failure_b(result, read, st);
    return result;
}
