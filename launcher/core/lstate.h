// The launcher's state record and the pure decisions taken from it: the status line,
// whether PLAY may start the game, and what the HD pack tool's end means.
#pragma once

#include <cstdint>

enum run_kind { RUN_IDLE = 0, RUN_RUNNING = 1, RUN_DONE = 2, RUN_FAILED = 3, RUN_SKIPPED = 4 };

enum pack_result {
    PACK_OK = 0,
    PACK_OFFLINE = 1,
    PACK_FAILED = 2,
    PACK_BUSY = 3,
    PACK_TOOL_MISSING = 4,
};

// Kinds of a status line of the HD pack tool: the character codes of d, i, u, D and f.
enum {
    PACK_ST_DOWNLOAD = 'd',
    PACK_ST_INSTALL = 'i',
    PACK_ST_UPTODATE = 'u',
    PACK_ST_DONE = 'D',
    PACK_ST_FAILED = 'f',
};

struct pack_status {
    int kind;
    int64_t done;
    int64_t total;
    int32_t part;
    int32_t parts;
    char message[160];
};

// Filled by the worker under the model's lock; read under the lock or from a copy.
struct lstate {
    int32_t updates_supported;
    int32_t online; // -1 before the first version check; any nonzero value counts as online
    int32_t update_check;
    int32_t pack_wanted;
    int32_t game_built;
    int32_t pack_installed;
    int32_t enhanced;
    int32_t fetch_failed;
    int32_t rom_needed;
    int32_t update_waiting;
    char local_version[32];
    char remote_version[32];
    int32_t update_run; // run_kind
    int32_t build_run;  // run_kind
    int32_t pack_run;   // run_kind
    // An update of this version was refused for what it holds (update/refused.txt); it is not
    // downloaded again and doesn't keep the installed version from being played.
    char refused_version[32];
    // The folder above the game folder is this project (its build script and a version file):
    // only a project is ever updated.
    int32_t in_project;
    // The update failed on this machine (its archive can't be written or unpacked here): the
    // installed version, untouched, still plays. Cleared when a run starts.
    int32_t update_held;
    // A rollback took this version back (update/skipped.txt): it is not downloaded again.
    char skipped_version[32];
    // The version kept whole in update/previous, to go back to; empty when there is none.
    char backup_version[32];
    // The project holds the player's ROM copy (rom/vlm-rom.nds or .zip).
    int32_t rom_in;
};

int update_pending(const lstate *s);
int lstate_can_play(const lstate *s);
// One of "st_failed", "st_rom", "st_updating", "st_building", "st_pack",
// "st_no_updates_here", "st_offline", "st_ready"; shown through tr().
const char *lstate_status_key(const lstate *s);
// "main" for a nightly copy, else "stable".
const char *lstate_branch(const char *version_text);
// What a ROM's file name says it is: a DS cartridge image (.nds) or a zip (.zip), in any case
// and longer than that ending; anything else is no ROM.
enum rom_kinds { ROM_KIND_NONE, ROM_KIND_NDS, ROM_KIND_ZIP };
int rom_kind(const char *path);
// 1 when rom_kind finds a ROM.
int rom_kind_ok(const char *path);
// Reads mode, hd_pack_download and update_check from a settings.ini text (null = empty);
// sets enhanced, pack_wanted and update_check and returns update_check.
int lstate_settings(const char *ini_text, lstate *s);
pack_result pack_outcome(int tool_present, int exit_code, int status_read,
                         const pack_status *status);
// Window [lo, hi] of the install bar for a step of weight `share`, with `rest` to come.
void install_share(float start, float share, float rest, float *out_lo, float *out_hi);
float install_frac(float lo, float hi, float t);
