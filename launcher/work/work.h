// The work room: the shared launcher model and the worker, where one background run at a time
// takes the copy of the game from whatever state it is in to "ready to play": its steps (the
// local scan, the ROM, the update's download and apply, the build, the HD pack), the child
// processes they run and the parsers of their lines (proc.h), and the start of the game. It
// uses the core room and nothing above it: the screen reads its model, the app starts it.
//
// Files: work.cpp (the model and the run), work_scan.cpp, work_rom.cpp, work_apply.cpp,
// work_build.cpp, work_pack.cpp (the steps), work_game.cpp (the game's start), proc.cpp (child
// processes and their lines).
//
// Threads: the main thread calls the work_* functions; the worker thread runs the steps.
// Every field of g_m is guarded by g_m.lock; readers copy the whole record under the lock.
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

struct launcher_model {
    SDL_mutex *lock; // created by the main thread before work_init; never destroyed
    lstate state;
    progress_line download;
    progress_line install;
    news_item news[3];
    int news_count;
    int news_from_notes; // 1: the local notes; 0: GitHub's release list
    int busy;            // 1 while a run is under way; cleared by the run's last write
    char pack_label[32];
    int64_t news_limit_reset; // GitHub turned the news away until then (Unix seconds); 0: not
    char rom_label[24];       // the ROM this run took in, as its header names it ("TITLE (CODE)")
    char rom_entry[128];      // ... and, from a zip holding several ROMs, the entry taken
};

extern launcher_model g_m;

// The news panel's note when GitHub's hourly limit for the API is used up: when it resets,
// in local time, in the current language.
void news_limit_note(int64_t limit_reset, char *note, size_t size);

// Writes a whole progress line (texts cut to fit); the caller holds the lock or no run exists.
void line_set(progress_line *line, const char *text, const char *right, float frac, int mark);
// The text tr(key) with up to two string arguments (null: none), its words kept for a change
// of language. As line_set.
void line_say(progress_line *line, const char *key, const char *a0, const char *a1, int keyed,
              const char *right, float frac, int mark);
// Notes how the text the line shows now was made (after a write by line_set or bar).
void line_words_keep(progress_line *line, const char *key, const char *a0, const char *a1,
                     int keyed);
// The line's text made again in the current language, where it still shows what its words made.
void line_retext(progress_line *line);

// Unlocks the model after a write and tells the window to look at it.
void model_unlock();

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

// --- the run (worker thread) ---

int work_thread(void *data);
// Publishes one line of the model; install-line fractions go into the current step window.
void bar(progress_line *line, const char *text, const char *right, float frac, int mark);
void on_build_line(const char *line, char *fail_line);
// Runs a script of the project with the system's shell in the project folder, handing each
// output line to on_line; the exit code, or -1 when it didn't start.
int work_run_script(const char *script, const char *const *args, const char *const *env,
                    void (*on_line)(const char *line, char *out), char *out);
// The version (32 bytes) and reason of the update refused last, from update/refused.txt; 0 and
// empty texts when none was. Either buffer may be null.
int work_refusal(char *version, char *why, size_t why_size);
void work_forget_refusal();
// The download line for the update refused last: what it holds, or what failed here twice.
void work_refusal_line(char *text, size_t size);
// Writes a small record of the update folder whole, through a temporary file.
bool work_write_record(const char *path, const std::string &text);
// Records the version of the archive just downloaded beside it (update/download.txt).
void work_note_download(const char *version);
// 1 when an update set aside part way left the copy of the version before to the next one.
int work_keeps_backup();
// The version of the waiting archive as its download recorded it; "" when unknown.
void work_kept_version(char *version);
// "The update <version> holds something the launcher won't install: <why>" in the current
// language.
void work_refusal_text(const char *version, const char *why, char *text, size_t size);
// Runs the project's build script with the ROM argument; 1 when it built.
int build_game(const char *rom_arg);
// Copies the file src to dest through "<dest>.part" and a rename: 0 on success, else the
// system's error code (no dest and no .part left then). The copy is on the disk before it
// takes its name, and a launcher ending during it leaves no .part.
unsigned long work_copy_file(const char *src, const char *dest);
// The largest ROM a DS cartridge holds: 4 Gbit.
constexpr int64_t WORK_ROM_LIMIT = int64_t{512} << 20;
// 0 when the file at `path` is larger than any DS ROM can be, or is a .zip whose directory
// lists an entry that is; 1 otherwise (a file it can't judge goes on to the copy and the build).
int work_rom_fits(const char *path);
// What a DS cartridge's header says of it: its title, game code and the bytes it uses.
struct rom_header {
    char title[13]; // printable ASCII, padding cut off
    char code[5];
    uint32_t used;
};
constexpr size_t ROM_HEADER_SIZE = 512;
// The header's CRC-16 at 0x15E covers the bytes before it.
constexpr size_t ROM_HEADER_CHECKED = 0x15E;
// CRC-16/MODBUS (0xA001 reflected, from 0xFFFF), the DS header's.
uint16_t rom_crc16(const unsigned char *p, size_t n);
// 1 when the first n bytes of a file hold a DS header whose CRC matches, with *out filled.
int rom_header_read(const unsigned char *head, size_t n, rom_header *out);
// "TITLE (CODE)", as the install line shows a ROM.
void rom_label(const rom_header &h, char *out, size_t size);
enum {
    ROM_WHOLE = 1,      // a DS header that checks out, and all the bytes it says it uses
    ROM_UNJUDGED = 0,   // can't be read here: the copy and the build judge it
    ROM_NOT_DS = -1,    // no DS header (or a .zip that is no zip)
    ROM_CUT_SHORT = -2, // fewer bytes than its header says it uses
    ROM_ZIP_NO_NDS = -3 // a zip without a .nds entry
};
struct rom_check {
    int result;
    rom_header header; // when ROM_WHOLE
    char entry[128];   // a zip's entry taken (the first whole .nds)
    int nds_entries;   // a zip's .nds entries
};
// Reads the cartridge header of a .nds, or of each .nds entry of a .zip; the result.
int work_rom_check(const char *path, rom_check *out);
// Removes what an interrupted ROM copy left in the rom folder (its copy's ".part" names).
void work_remove_stale_parts();
// A folder at `path`, where the run owns a file, is moved aside to "<path>.in-the-way-<n>"
// (1) with a line on standard error saying so; when it can't be, the line says why and the
// caller goes on as if the file were absent (-1). 0 when no folder is there.
int work_clear_way(const char *path);
// Re-reads the folder into the model (keeping `online`) and the run's copy of the state.
void work_refresh();
// The build replaced the launcher's own program: restart once the run has ended.
void work_request_restart();

// --- progress texts and the local scan ---

void size_text(int64_t bytes, char *out);
void dl_right(int64_t done, int64_t total, char *out);
void on_dl(int64_t done, int64_t total, int64_t chunk);
void local_version(char *out);
// The VLMR_VERSION of a version.h file (32 bytes; "" when unreadable).
void version_in(const char *path, char *out);
// The version of the copy in update/previous when it is whole, else "".
void work_backup_version(char *out);
// Refreshes the local fields of g_m.state and g_m.pack_label; the caller holds the lock.
void scan_local();

// --- HD pack and update apply ---

int read_status(pack_status *st);
pack_result pack_run();
int do_apply(int resume);
int write_text(const char *path, const char *text);
// The script's FAILED line as the reason; a Windows script's "CAUSE <line>" lines before it
// (the unpacker's or robocopy's own words) are kept and joined to it.
void on_apply_line(const char *line, char *reason);
// Forgets the causes kept from an earlier script's lines (worker thread).
void work_apply_reset_cause();

// --- run state shared by the worker's files (worker thread only) ---

struct work_run {
    float in_lo, in_hi; // the install bar's window for the current step
    char lang[8];       // the notes language the run took at its start
    uint64_t dl_t0;     // speed reference: ticks (0: none taken yet) ...
    int64_t dl_b0;      // ... and bytes
    unsigned long copy_error;
};
extern work_run g_run;
// Test hook: the worker's clock in milliseconds (SDL_GetTicks64 unless replaced).
extern uint64_t (*work_ticks)();
