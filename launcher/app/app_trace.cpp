// The trace for tests: with VLMR_LAUNCHER_TRACE=<file>, one line is appended for each change
// of what the window shows, so that a test can wait for the state it needs instead of
// guessing how long the machine takes. Without the variable nothing is done but one check.
#include "app/app.h"
#include "core/lstate.h"
#include "platform.h"
#include "screen/screen.h"
#include "work/work.h"

#include <cstdio>
#include <string>

// Main thread only: the open trace file (null: no trace asked for) and what it last said.
static FILE *g_trace = nullptr;
static trace_view g_traced;
static bool g_traced_any = false;

void trace_open() {
    std::string path;
    if (!plat_get_env("VLMR_LAUNCHER_TRACE", &path) || path.empty()) return;
    g_trace = plat_fopen(path.c_str(), "ab");
    if (!g_trace) plat_log("launcher: can't write the trace %s\n", path.c_str());
}

trace_view trace_view_of(const launcher_model &m, int width, int height) {
    trace_view v{};
    std::snprintf(v.install, sizeof v.install, "%s", m.install.text);
    v.mark = m.install.mark;
    v.busy = m.busy;
    v.can_play = !m.busy && lstate_can_play(&m.state);
    v.choose_rom = m.state.rom_needed && !m.busy && m.state.build_run != RUN_RUNNING &&
                   !(m.state.build_run == RUN_FAILED && m.state.rom_in);
    v.options = g_open.options, v.keys = g_open.keys, v.lang_menu = g_open.lang_menu;
    v.capture = g_open.cap, v.picker = g_open.picker, v.lang = g_settings.lang;
    v.focus = g_open.focus;
    v.ask_close = g_open.ask_close;
    v.width = width, v.height = height;
    return v;
}

std::string trace_lines(const trace_view *before, const trace_view &now) {
    char line[400];
    std::string out;
    if (!before || std::string_view(before->install) != now.install || before->mark != now.mark ||
        before->busy != now.busy || before->can_play != now.can_play ||
        before->choose_rom != now.choose_rom) {
        std::snprintf(line, sizeof line,
                      "install: %s | mark=%d | busy=%d | can_play=%d | choose_rom=%d\n",
                      now.install, now.mark, now.busy, now.can_play, now.choose_rom);
        out += line;
    }
    if (!before || before->options != now.options || before->keys != now.keys ||
        before->lang_menu != now.lang_menu || before->capture != now.capture ||
        before->picker != now.picker || before->lang != now.lang) {
        std::snprintf(line, sizeof line,
                      "screen: options=%d keys=%d lang_menu=%d capture=%d picker=%d lang=%d\n",
                      now.options, now.keys, now.lang_menu, now.capture, now.picker, now.lang);
        out += line;
    }
    // only once it has been asked: the lines of a first frame stay as they were
    if ((before && before->ask_close != now.ask_close) || (!before && now.ask_close)) {
        std::snprintf(line, sizeof line, "close: asked=%d\n", now.ask_close);
        out += line;
    }
    if (!before || before->focus != now.focus) {
        std::snprintf(line, sizeof line, "focus: %d\n", now.focus);
        out += line;
    }
    if (!before || before->width != now.width || before->height != now.height) {
        std::snprintf(line, sizeof line, "window: %dx%d\n", now.width, now.height);
        out += line;
    }
    return out;
}

void trace_shown(const launcher_model &m, int width, int height) {
    if (!g_trace) return;
    trace_view now = trace_view_of(m, width, height);
    std::string lines = trace_lines(g_traced_any ? &g_traced : nullptr, now);
    g_traced = now;
    g_traced_any = true;
    if (lines.empty()) return;
    std::fwrite(lines.data(), 1, lines.size(), g_trace);
    std::fflush(g_trace);
}
