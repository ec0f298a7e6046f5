// The work room: the shared launcher model and the worker, where one background run at a time
// takes the copy of the game from whatever state it is in to "ready to play": its steps (the
// local scan, the ROM, the update's download and apply, the build, the HD pack), the child
// processes they run and the parsers of their lines (proc.h), and the start of the game. It
// uses the core room and nothing above it: the screen reads its model, the app starts it.
//
// This header is the room's face: the model, the main thread's work_* calls and its doors to
// the model (a whole copy, a post to the install line). The steps and the run state are the room's
// inside (work_inner.h).
//
// Files: work_model.cpp (the model, its lock and the doors), work.cpp (the lifecycle and the
// order of a run's steps), work_scan.cpp, work_rom.cpp, work_build.cpp, work_apply.cpp,
// work_pack.cpp (the steps), work_game.cpp (the game's start), proc.cpp (child processes and
// their lines).
//
// Threads: the main thread calls the work_* functions; the worker thread runs the steps.
// Every field of g_m is guarded by g_m.lock: the main thread reads the model only through
// work_model_copy and writes it only through the work_* calls and work_post_install (and, in
// the screenshot mode with no run, work_model_show).
#pragma once

#include "core/lstate.h"
#include "core/news.h"

#include <SDL.h>
#include <cstdint>
#include <string>

enum { LINE_PLAIN = 0, LINE_DONE = 1, LINE_FAILED = 2 };

// How a line's text was made, so that a change of language can make it again: a text key and
// up to two arguments (each a text key itself where `keyed` has its bit: 1 the first, 2 the
// second). Followed only while the line still shows `made`: any other write leaves it behind.
struct line_words {
    char key[48];
    char arg[2][160];
    int keyed;
    char made[200];
};

struct progress_line {
    char text[200];
    char right[80];
    float frac;
    int mark; // LINE_PLAIN, LINE_DONE or LINE_FAILED
    line_words words;
};

// Beside each field, who writes it: "worker" is the run's thread; the main thread's writes
// are named by the call that makes them.
struct launcher_model {
    SDL_mutex *lock;        // work_model_init, before anything else; never destroyed
    lstate state;           // worker; work_init, and work_settings_changed for the settings' fields
    progress_line download; // worker; work_init, work_news_language (its words again)
    progress_line install;  // worker; work_init, work_news_language, work_post_install
    news_item news[3];      // worker; work_init, work_news_language
    int news_count;         // as news
    int news_from_notes;    // 1: the local notes; 0: GitHub's release list. As news
    int busy;               // 1 while a run is under way: set by work_start & co. before the
                            // thread is made, cleared by the run's last write (worker)
    char pack_label[32];    // worker (the local scan); work_init
    int64_t news_limit_reset; // worker: GitHub turned the news away until then (Unix seconds);
                              // 0: not
    char rom_label[24]; // worker: the ROM this run took in, as its header names it ("TITLE (CODE)")
    char rom_entry[128]; // worker: ... and, from a zip holding several ROMs, the entry taken
};

extern launcher_model g_m;

// The news panel's note when GitHub's hourly limit for the API is used up: when it resets,
// in local time, in the current language.
void news_limit_note(int64_t limit_reset, char *note, size_t size);

// Writes a whole progress line of a record the caller holds (texts cut to fit): a copy of the
// model, or inside the room g_m's own under its lock.
void line_set(progress_line *line, const char *text, const char *right, float frac, int mark);
// The text tr(key) with up to two string arguments (null: none), its words kept for a change
// of language. As line_set.
void line_say(progress_line *line, const char *key, const char *a0, const char *a1, int keyed,
              const char *right, float frac, int mark);

// --- the main thread's doors to the model ---

// Makes the model's lock: the main thread, before the first of every other call here.
void work_model_init();
// The whole model as it stands, copied under the lock (without the lock's handle): for a frame
// or a report.
void work_model_copy(launcher_model *out);
// The main thread's own word on the install line (an error, the file dialog's note): `edit`
// changes the line under the lock, with `arg` handed on.
void work_post_install(void (*edit)(progress_line *install, const void *arg), const void *arg);
// The screenshot mode's made-up model in place of the model (no run exists then).
void work_model_show(const launcher_model &made_up);

// --- waking the window (any thread) ---
// Registers the event that tells the window the model changed (main thread, before the run).
void work_wake_init();
bool work_is_wake(const SDL_Event &e);
// Sends that event, unless one is held back or already waiting.
void work_wake();
// The window looks at the model now (false) or will look anyway at a time it chose (true):
// either way no event is needed before then.
void work_wake_hold(bool held);

// --- lifecycle (main thread) ---

void work_init(const char *notes_lang);
void work_start();
// The player's RETRY or VERIFY: a run that also tries again an update refused before.
void work_retry();
// The player's "Go back": a run that puts the version before the last update back and builds
// it. 0 when a run is under way.
int work_go_back();
int work_poll();
void work_stop();
void work_news_language(const char *notes_lang);
void work_set_rom(const char *path);
void work_settings_changed();
// Starts the game (the game folder's program) on its own, with VLMR_LAUNCHER set. Main thread.
// 1 when it was started.
int start_game();
