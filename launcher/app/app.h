// The app room: the launcher's entry and its run modes (the window, headless, demo and
// screenshot), the move to its own folder and the hand-over to the project's copy, single
// instance, the main loop and the window's life, the command line, the demo presets and the
// trace that the window tests read. It is the top floor: it may use every other room (screen,
// work, ui, core) and none of them uses it.
//
// Files: app.cpp (start-up, run modes, main loop), app_args.cpp (the command line),
// app_demo.cpp (the demo presets), app_trace.cpp (the trace for tests), main.cpp (the
// program's main). Everything here belongs to the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct launcher_model;
struct lstate;

// --- start-up and run modes (app.cpp) ---
// Moves to the launcher's own folder; in a project's root, to game/, where a copy of the
// launcher takes over (2), handed `rom` when there is one.
int to_own_folder(const char *rom);
// The launcher's log in the game folder, and the last run's.
constexpr const char *LOG_NAME = "launcher.log";
constexpr const char *LOG_OLD_NAME = "launcher.old.log";
int file_here(const char *path);
// The name of the launcher of the working folder, however the folder is spelt: 0 when the
// folder can't be had.
int instance_name(char *name, size_t size);
// 1: this is the folder's launcher. 0: another one was, and was asked to come forward and take
// `rom` (when given).
int single_instance(const char *rom);
// The headless run's exit code when another launcher runs in this folder.
constexpr int HEADLESS_OTHER_RUN = 3;
// One run without a window and its report. It takes the folder's one-launcher name as a window
// does: while another launcher holds it, it ends with HEADLESS_OTHER_RUN, or with `wait` waits
// for it. `go_back`: the run goes back to the version before the last update.
int headless(bool wait, bool go_back = false);
// 64-bit FNV-1a over the UTF-16 units of a folder, lower-cased where the system's file names
// ignore case: the instance's name.
unsigned long long instance_hash(const char *folder_utf8, bool ignore_case);
int app_main(int argc, char **argv);

// A run that took this long is worth a word to a player who went elsewhere meanwhile.
constexpr uint64_t LONG_RUN_MS = 30000;
// 1 when a run that ended after took_ms tells the desktop: it built, updated or fetched the
// HD pack (well or not), took long, and the window isn't the one the player is in.
int run_worth_a_word(const lstate &s, uint64_t took_ms, int focused);

// A text of the headless report as it may reach a terminal: the control characters (C0, DEL
// and U+0080 to U+009F) written as "\x1b" and "\u009b"; everything else as it is.
std::string report_escape(std::string_view text);

// --- the command line (app_args.cpp) ---
struct app_options {
    bool headless = false;
    bool wait = false; // headless: wait for another launcher in the folder to end
    bool rollback = false; // with headless: go back to the version before the last update
    bool has_demo = false, has_shot = false;
    std::string demo, shot;
    std::string rom; // a file given alone (a drop on the program, "Open with"): the ROM
};
extern const char APP_USAGE[];
// Reads the options, then the environment variables for the modes no option named. -1: go on
// with `o`; 0: *out is to be printed on standard output (--help, --version), exit 0; 2: *err
// on standard error (an unknown option, a missing value), exit 2.
int app_parse_args(int argc, char **argv, app_options *o, std::string *out, std::string *err);
// The update steps the apply and rollback scripts run (argv[1] is "--update-..."); the exit code.
int app_update_step(int argc, char **argv);

// --- the trace for tests (app_trace.cpp) ---
// What the trace says of a frame: the install line, the panels, the focus and the size.
struct trace_view {
    char install[200];
    int mark, busy, can_play, choose_rom; // choose_rom: CHOOSE THE ROM is offered
    int options, keys, lang_menu, capture, picker, lang;
    int ask_close; // the question asked when the window was closed during a build
    int focus;
    int width, height;
};
// Opens the file named by VLMR_LAUNCHER_TRACE, when it is set.
void trace_open();
trace_view trace_view_of(const launcher_model &m, int width, int height);
// The lines for what changed since `before` (null: everything): "install: <text> | mark=<n>
// | busy=<n> | can_play=<n> | choose_rom=<n>", "screen: options=<n> keys=<n> lang_menu=<n>
// capture=<n> picker=<n> lang=<n>", "focus: <action id>" and "window: <w>x<h>".
std::string trace_lines(const trace_view *before, const trace_view &now);
// Appends the lines of a frame just presented (nothing without a trace).
void trace_shown(const launcher_model &m, int width, int height);

// --- demo mode (app_demo.cpp) ---
void demo_apply(const char *preset);
// Every preset demo_apply knows ("base": everything done).
extern const char *const DEMO_PRESETS[17];
// 1 when `preset` is one of them, or empty (the base state).
int demo_known(std::string_view preset);
