// The work room's inside: the run state handed to the steps, the model's lock as the steps
// take it, and the steps themselves. Only the room's own files include it (and its tests);
// the other rooms see the room's face, work.h.
#pragma once

#include "project_files.h"
#include "work/work.h"

#include <SDL.h>
#include <cstdint>
#include <string>

// --- the run state (worker thread only) ---

inline uint64_t work_sdl_ticks() {
    return SDL_GetTicks64();
}

// What a run's steps share: made by the run and handed to each step.
struct work_run {
    float in_lo = 0, in_hi = 1.0f; // the install bar's window for the current step
    char lang[8] = "";             // the notes language the run took at its start
    uint64_t dl_t0 = 0;            // speed reference: ticks (0: none taken yet) ...
    int64_t dl_b0 = 0;             // ... and bytes
    unsigned long copy_error = 0;
    bool launcher_replaced = false;       // the build replaced the launcher's own program
    uint64_t (*ticks)() = work_sdl_ticks; // the clock in milliseconds (tests replace it)
};

// --- the model's lock ---

enum work_lock_kind {
    WORK_LOOK = 0, // nothing to tell the window: a look, or the main thread's own write
    WORK_WRITE = 1 // a write: the window is told to look at the model when the lock goes
};

// Holds g_m.lock for its life. Nobody takes it while already holding it.
struct work_lock {
    explicit work_lock(work_lock_kind kind = WORK_WRITE);
    ~work_lock();
    work_lock(const work_lock &) = delete;
    work_lock &operator=(const work_lock &) = delete;
    work_lock_kind kind;
};

// Notes how the text the line shows now was made (after a write by line_set or bar).
void line_words_keep(progress_line *line, const char *key, const char *a0, const char *a1,
                     int keyed);
// The line's text made again in the current language, where it still shows what its words made.
void line_retext(progress_line *line);

// --- the run (worker thread) ---

int work_thread(void *data);
// Publishes one line of the model; install-line fractions go into the run's step window.
// Called without the lock.
void bar(const work_run &run, progress_line *line, const char *text, const char *right, float frac,
         int mark);
void on_build_line(work_run &run, const char *line, char *fail_line);
// Runs a script of the project with the system's shell in the project folder, handing each
// output line to on_line; the exit code, or -1 when it didn't start.
int work_run_script(work_run &run, const char *script, const char *const *args,
                    const char *const *env,
                    void (*on_line)(work_run &run, const char *line, char *out), char *out);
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
// Runs the project's build script with the ROM argument; 1 when it built. The caller reads
// the folder again afterwards, and restarts once the run has ended where the build replaced
// the launcher (run.launcher_replaced).
int build_game(work_run &run, const char *rom_arg);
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
// Restarts the launcher once the run has ended (the build replaced its program).
void work_request_restart();

// --- progress texts and the local scan ---

void size_text(const work_run &run, int64_t bytes, char *out);
void dl_right(work_run &run, int64_t done, int64_t total, char *out);
// The download's progress on the download line.
void on_dl(work_run &run, int64_t done, int64_t total);
void local_version(char *out);
// The VLMR_VERSION of a version.h file (32 bytes; "" when unreadable).
void version_in(const char *path, char *out);
// The version of the copy in update/previous when it is whole, else "".
void work_backup_version(char *out);
// Refreshes the local fields of g_m.state and g_m.pack_label; the caller holds the lock.
void scan_local();

// --- HD pack and update apply ---

int read_status(pack_status *st);
pack_result pack_run(work_run &run);
// Puts the downloaded archive at `archive` in place: 1 applied, 2 the run goes on to what is
// installed, 0 it stops.
int do_apply(work_run &run, const std::string &archive, int resume);
int write_text(const char *path, const char *text);
// The script's FAILED line as the reason; a Windows script's "CAUSE <line>" lines before it
// (the unpacker's or robocopy's own words) are kept and joined to it.
void on_apply_line(const char *line, char *reason);
// Forgets the causes kept from an earlier script's lines (worker thread).
void work_apply_reset_cause();
