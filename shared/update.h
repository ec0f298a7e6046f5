// Keeping the project up to date from GitHub. Shared by the launcher and the game.
//
// Files of this module: update_version.cpp (version order), update_https.cpp (HTTPS fetch),
// update_check.cpp (version check), update_download.cpp (archive download and the game-side
// install), update_archive.cpp (the downloaded archive's check), update_reasons.cpp (the wording of
// failures), update_scripts.cpp (the texts of the scripts that put an update in place).
#pragma once

#include "project_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct plat_conventions;

// Version texts ("v3.2", "v3.2-nightly7") are at most 31 characters in 32-byte arrays.
constexpr int VERSION_TEXT_SIZE = 32;

// --- version order ---

// Ordering key of a version text; -1 when it is null or doesn't begin with "v" or "V".
int64_t version_key(const char *text);
// 1 when `a` is newer than `b` (a strictly greater key).
int update_newer(const char *a, const char *b);

// --- reasons ---
// A failure's reason is worded by key (net_*), in English unless the caller hands over its own
// text table: the lookup returns the text of a key in the player's language, with the same
// printf conversions as the English one, or the key itself when it has no such row.

struct update_reason {
    const char *key, *english;
};
extern const update_reason UPDATE_REASONS[];
extern const int UPDATE_REASON_COUNT;
using update_text_lookup = const char *(*)(const char *key);
// Set once, before any fetch or check; null goes back to English.
void update_set_texts(update_text_lookup lookup);
// The wording of `key`: the lookup's text, else the English one, else the key.
const char *update_reason_text(const char *key);
// Formats the reason `key` with its arguments into err (cut to err_size); always returns 0,
// so a failing step can return it.
int update_say(char *err, size_t err_size, const char *key, ...);

// --- where updates come from (constants of the build) ---

extern const char *const UPDATE_REPO;  // "owner/name"
extern const char *const API_HOST;     // REST API host, optionally "host:port"
extern const char *const RAW_HOST;     // raw-file host
extern const char *const ARCHIVE_HOST; // code-archive host

// --- HTTPS fetch ---

// Called after every chunk: bytes so far, total announced (-1 when none), bytes of the chunk.
using update_progress = void (*)(int64_t done, int64_t total, int64_t chunk);

// GET https://host/path. Memory mode (file null): on success *body is a malloc'd buffer of
// *body_size bytes plus a NUL; both are null/0 after a failure. File mode: the body is
// streamed into `file`. A body above max_size fails. On failure one short message goes to
// `err` (cut to err_size) and the result is 0.
int https_fetch(const char *host, const char *path, char **body, uint64_t *body_size, FILE *file,
                update_progress progress, uint64_t max_size, char *err, size_t err_size);
// The same with request headers ("Name: value" lines, null-terminated) and, when limit_reset
// is set, the reset time (Unix seconds) of a used-up hourly limit, 0 for any other answer.
struct https_extra {
    const char *const *headers;
    int64_t *limit_reset;
    bool small; // a version file or the release list: bound by a deadline in all
};
int https_fetch_ex(const char *host, const char *path, char **body, uint64_t *body_size, FILE *file,
                   update_progress progress, uint64_t max_size, const https_extra *extra, char *err,
                   size_t err_size);
// A memory-mode fetch from GitHub's REST API with the Accept and X-GitHub-Api-Version headers
// GitHub asks for; when GitHub says the hourly limit is used up, *limit_reset (if given) is
// the time it resets (Unix seconds), else 0.
int update_api_get(const char *host, const char *path, char **body, uint64_t *body_size,
                   uint64_t max_size, int64_t *limit_reset, char *err, size_t err_size);
// Memory-mode fetch of a small file (a version file): bound by the deadline in all as well as
// the pace; "bad address" when host or path is too long or not valid UTF-8.
int update_https_get(const char *host, const char *path, char **body, uint64_t *body_size,
                     uint64_t max_size, char *err, size_t err_size);
// The same for a branch's archive: held to the pace alone, with no deadline in all, as the
// launcher's own download is.
int update_archive_get(const char *host, const char *path, char **body, uint64_t *body_size,
                       uint64_t max_size, char *err, size_t err_size);

// --- version check ---

struct update_check_result {
    int32_t ok;
    char stable_version[32];
    char main_version[32];
    char error[160];
};

// The version text of a version.h; 1 when `out` (32 bytes) holds a valid one.
int parse_version(const char *file_text, char *out);
// Fetches runtime/version.h of a branch into `out` (32 bytes); a message in `error` (160).
void read_version(const char *branch, char *out, char *error);
// Both branches, blocking. Returns result->ok.
int update_check_now(update_check_result *result);
// The same once, on a thread of its own; 0 when the thread can't start.
int update_check_async();
// 1 and the result, once, when the background check has finished.
int update_poll(update_check_result *result);
// The project folder of a copy made with the build script (UTF-8, static), or null.
const char *update_project_dir();

// --- update download and game-side install ---

// Streams the branch's archive to "<dest_path>.part" and renames it over dest_path only
// when it is whole and begins with "PK". A failure leaves no ".part" and dest_path as it was.
int update_download(const char *branch, const char *dest_path, update_progress progress, char *err,
                    size_t err_size);
// The game's own route: writes download.zip and the apply and rollback scripts into the
// project's update folder and starts the apply script, which waits for this process to end.
int update_install(const char *branch, const char *version, char *err, size_t err_size);
// The command update_install starts in the project folder, in the terms of the system `conv`:
// its shell (and the shell's flag), the apply script named from that folder, the process
// number `pid` it waits for, and the label (`version` when it looks like one, else `branch`).
// The platform layer turns it into the system's command line.
std::vector<std::string> update_apply_command(const plat_conventions &conv, unsigned long pid,
                                              const char *branch, const char *version);

// --- archive check ---
// Every entry of a downloaded archive is read and inflated before anything of it is unpacked.
// DAMAGED: cut or corrupted (a new download may mend it); REFUSED: whole, but it holds
// something that doesn't belong in a player's project (a link leading out of it as the system
// resolves it, a device, a name that climbs out or that the system can't hold as given, more
// than it lists); UNREADABLE: the file can't be opened here.

enum update_archive_verdict { ARCHIVE_SOUND, ARCHIVE_DAMAGED, ARCHIVE_REFUSED, ARCHIVE_UNREADABLE };

// A link inside the archive: its name and target as stored, and where the system lands when
// it follows the link (through the archive's other links).
struct update_archive_link {
    std::string name, target, resolved;
};
// One entry of the archive's directory, as the check read it.
struct update_archive_entry {
    std::string name; // as stored, the top folder included
    char kind;        // 'f' a file, 'd' a folder, 'l' a link
    uint64_t size;
    uint32_t crc;
};
struct update_archive_report {
    int verdict = ARCHIVE_UNREADABLE;
    std::vector<update_archive_entry> entries; // every entry, in the directory's order
    std::string entry;             // the entry found damaged or refused ("" for the whole archive)
    const char *why_key = nullptr; // the refusal's reason (arc_*), null unless refused
    std::string detail;            // the reason's %s: a link's target
    std::vector<update_archive_link> links;
    uint64_t listed_total = 0;
};
// What a name must be to land as itself where the archive is unpacked: no part longer than
// `part_max` (bytes, or UTF-16 units where the system counts those), and with `windows_names`
// none of Windows' forbidden characters, controls, trailing dots or spaces or device names;
// with `ignore_case` no two names that differ only in letter case.
struct update_name_rules {
    size_t part_max;
    bool utf16_units, windows_names, ignore_case;
};
// The rules of the system described by `conv`.
update_name_rules update_name_rules_for(const plat_conventions &conv);
// Returns the verdict, which is also in *report; names are held to this system's rules.
int update_archive_check(const char *path, update_archive_report *report);
// The same with the names held to `rules`.
int update_archive_check_as(const char *path, const update_name_rules &rules,
                            update_archive_report *report);
// "<entry>: <reason>" of a refusal, in the texts given to update_set_texts.
std::string update_archive_why(const update_archive_report &report);
// Where links can't be made (Windows): each link of the archive as a small file holding its
// target under `folder` (at the link's own name), and the unpacker's list of names to leave
// out in `exclude_path`. 1 when all were written; with no links both are still written, empty.
int update_archive_link_files(const update_archive_report &report, const char *folder,
                              const char *exclude_path);

// --- putting an update in place ---
// Run in the project folder (paths below are from there) by the scripts, through the
// launcher's own program, so that names of any characters go through the system's own calls.

// The files it works on are named in project_files.h.

// One entry an archive put in the project: 'f' a file, 'd' a folder, 'l' a link (size and
// CRC-32 of its target), its path below the archive's top folder with '/' between parts.
struct update_listed {
    char kind;
    uint64_t size;
    uint32_t crc;
    std::string path;
};
// The archive's entries below its top folder.
std::vector<update_listed> update_list_of(const std::vector<update_archive_entry> &entries);
// Through a temporary file and a rename; 1 when written.
int update_list_write(const char *path, const std::vector<update_listed> &list);
// 1 read; 0 there is no list; -1 a list that can't be read or isn't one (left empty).
int update_list_read(const char *path, std::vector<update_listed> *list);

// Told each thing worth a line: a file kept because the player changed it, a folder left out.
using update_place_say = void (*)(const char *line);
// Puts the unpacked new version in the folder `src` in place: removes what the list of the
// version before has and the new one lacks (unless changed since), renames each new entry
// over the project (clearing what is in the way of another kind; the version before is in the
// backup), never in game, build, rom, update or .git, and makes the new list the installed
// one. 0 with "<entry>: <what> (<system's words>)" in why.
int update_place(const char *src, update_place_say say, char *why, size_t why_size);
// Before a rollback copies the backup back: removes what the update added (in its lists and
// not in update/previous), unless changed since, and puts the backup's list back.
int update_unplace(update_place_say say, char *why, size_t why_size);
// The update is over: once the installed files are on the disk, the archive and the backup's
// marker go (the backup stays, for a rollback). `root`: the project folder. 0 when the disk
// didn't take them.
int update_finish(const char *root);

// --- script texts ---
// Windows batch texts (CRLF) and their POSIX shell counterparts (LF), byte for byte.

extern const char LAUNCHER_APPLY_BAT[];
extern const char APPLY_BAT[];
extern const char ROLLBACK_BAT[];
extern const char *const LAUNCHER_APPLY_SH;
extern const char *const APPLY_SH;
extern const char *const ROLLBACK_SH;
// The exit codes of launcher-apply.bat and launcher-apply.sh, as their texts above produce them.
enum update_apply_exit {
    UPDATE_APPLY_DONE = 0,        // the new version is in place
    UPDATE_APPLY_NO_BACKUP = 1,   // no copy of the current version could be made
    UPDATE_APPLY_DAMAGED = 2,     // a damaged download (deleted)
    UPDATE_APPLY_NO_PROJECT = 3,  // the download holds no project
    UPDATE_APPLY_HERE = 4,        // unpacking or copying failed on this machine (the download kept)
    UPDATE_APPLY_NO_UNPACKER = 5, // nothing here unpacks a zip
    UPDATE_APPLY_REFUSED = 6      // what the launcher won't install (deleted; the shell script's)
};
// The rollback script for the system the launcher runs on.
const char *update_rollback_bat();
