// The operating system, behind one small contract. Every path and text here is UTF-8;
// an implementation converts to what its system speaks (UTF-16 on Windows).
// Results follow the house rule: 1 success, 0 failure, -1 where a third case matters.
// After a failure, plat_last_error() gives the system's code for it.
#pragma once

struct SDL_Window;

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// --- files and folders ----------------------------------------------------

// Opens a file with an fopen mode ("rb", "wb", ...); binary modes never translate newlines.
FILE *plat_fopen(const char *path, const char *mode);
// Opens a new file at `path` for writing ("w" or "wb"), as a writer's temporary name wants:
// whatever another run or another user left at that name (a stale file, a read-only one, a
// FIFO, a link) is removed first, then the file is created exclusively, never through a link,
// so the writer neither blocks nor writes anywhere but a fresh file of its own. Created with
// the permissions a plain fopen gives. Null when the name holds a folder, can't be removed,
// or the file can't be created; plat_last_error() says why. Never blocks on what was there.
FILE *plat_fopen_fresh(const char *path, const char *mode);
// A new file at `path` for writing ("w" or "wb"), created exclusively and never through a
// link: null when anything (a file, a link, a FIFO, a folder) is there already, which is left
// as it was.
FILE *plat_fopen_new(const char *path, const char *mode);
// What is at `path`, a link itself rather than what it leads to: 0 nothing, 1 a regular file,
// 2 anything else (a folder, a link, a FIFO, a device, a socket); -1 when it can't be told.
int plat_path_kind(const char *path);
// 1 when the file opens for reading (it is closed at once).
int plat_file_opens(const char *path);
// 1 when something (a file or a folder) is at `path`, whether or not it can be read.
int plat_exists(const char *path);
// 1 when `path` is a folder.
int plat_is_dir(const char *path);
// 1 and the size in bytes; 0 when the file's attributes can't be read.
int plat_file_size(const char *path, int64_t *size);
// Last-write time of a file in nanoseconds since 1970; 0 when it can't be read.
// Only compared for equality and order, never shown.
int plat_file_time(const char *path, int64_t *time_ns);
// Renames `from` to `to`, replacing a file already at `to` in one step; the new name is on
// the disk when this returns, so a power cut leaves the old file or the new one.
int plat_rename(const char *from, const char *to);
// Writes what `f` holds to the disk (not only to the system's cache).
int plat_file_sync(FILE *f);
// Copies the rest of `in` (opened for reading, nothing read yet) to the end of `out` with the
// system's own copy where it has one.
int plat_file_copy(FILE *in, FILE *out);
// Creates one folder; 1 also when it exists already.
int plat_make_dir(const char *path);
// Lets a script be run by its name where the system asks for that (mode 0755 on POSIX);
// nothing to do on Windows, where scripts run through the command interpreter.
int plat_make_runnable(const char *path);
// Deletes a file (not a folder).
int plat_delete(const char *path);
// Deletes an empty folder.
int plat_delete_dir(const char *path);
// The names in a folder, without "." and "..", in no particular order.
int plat_list_dir(const char *path, std::vector<std::string> *names);
// What is at `path` itself, a link not followed: 0 nothing there (or it can't be looked at),
// 'f' a file, 'd' a folder, 'l' a link (on Windows any reparse point, junctions too), 'o' else.
int plat_kind(const char *path);
// Renames as plat_rename does (a file at `to` replaced in one step), without waiting for the
// disk: for many names in a row, synced once afterwards with plat_sync_tree.
int plat_move(const char *from, const char *to);
// The target of the link at `path`, as stored.
int plat_read_link(const char *path, std::string *target);
// Everything written below the folder `path` reaches the disk.
int plat_sync_tree(const char *path);
// The files `paths` (below the folder `root`) reach the disk: where the system syncs a whole
// disk at once, the one `root` is on; else each file.
int plat_sync_files(const char *root, const std::vector<std::string> &paths);
// A folder made hidden by the system's copy (Windows' robocopy gives a copy of a drive's root the
// root's hidden and system attributes) is shown again; nothing to do elsewhere.
int plat_unhide(const char *path);
// The system's words for an error code, short and in English ("no space left on the disk").
std::string plat_error_words(unsigned long code);

// --- the process ----------------------------------------------------------

// First thing in main, before anything opens a file: a process started with its standard
// input, output or error closed (as some desktops and service managers start programs) gets
// /dev/null there, so no file, pipe or socket opened later takes one of those numbers and is
// read, written or replaced as a standard stream. Nothing to do on Windows.
void plat_std_streams_ready();
// The folder as the file system names it at last: links, junctions, substituted drives and
// short (8.3) names resolved, so every spelling of one folder gives the same text.
int plat_final_path(const char *path, std::string *out);
// The working folder, and moving it.
int plat_get_cwd(std::string *path);
int plat_set_cwd(const char *path);
// Absolute path of the running program's own file.
int plat_self_path(std::string *path);
// 1 and the value (possibly empty) when the variable is set; 0 when it is not.
int plat_get_env(const char *name, std::string *value);
int plat_set_env(const char *name, const char *value);
// Removes the variable; 1 also when it was not set.
int plat_unset_env(const char *name);
// The system's code of the last failure in this thread (errno here, GetLastError on Windows).
unsigned long plat_last_error();
// What the system says of a failure's code, in words ("No space left on device, error 28");
// "error 28" when it has no words for it.
std::string plat_error_text(unsigned long code);

// --- child processes ---
// A child runs in the launcher's kill group: when the launcher ends (normally or by a
// signal), every child and everything it started ends with it. Its standard output and
// standard error are joined into one pipe, which is read without ever blocking. On POSIX its
// standard input is /dev/null; on Windows it is the launcher's own.

struct plat_process;

// Starts argv[0] (a path, or a name looked up in PATH) with `argv` (null-terminated),
// `extra_env` entries ("NAME=value", null-terminated list, or null) overriding entries of
// the same name, in `folder` (null: the launcher's own). Null when it can't be started.
plat_process *plat_proc_start(const char *const *argv, const char *const *extra_env,
                              const char *folder);
// Bytes waiting in the output pipe: the count, 0 when none, -1 when the pipe has ended.
long plat_proc_waiting(plat_process *p);
// Waits at most `ms` milliseconds for output: returns as plat_proc_waiting does, as soon as
// bytes wait or the pipe has ended.
long plat_proc_await(plat_process *p, int ms);
// Reads at most `size` waiting bytes; the count, or 0 when the pipe has ended or failed.
long plat_proc_read(plat_process *p, char *buf, long size);
// 1 once the child has ended (never blocks).
int plat_proc_ended(plat_process *p);
// Waits for the child to end: its exit code, 128 + the signal that ended it, or -1.
int plat_proc_wait(plat_process *p);
// Closes the pipe and forgets the child; a child still running goes on.
void plat_proc_free(plat_process *p);
// Starts a program that outlives the launcher (a new session, outside the kill group),
// with its output appended to the file `output`; with null, its output goes where the
// launcher's goes on POSIX, and to a console of its own on Windows (a windowed program has
// none).
int plat_spawn_detached(const char *const *argv, const char *folder, const char *output);
// As plat_spawn_detached, for the game's updater: it also leaves the job the caller was started
// in (a game client's, which ends with the game, and would end the updater half way through),
// where that job lets it; where the job refuses, it starts inside, as plat_spawn_detached
// does. On Windows its console takes Ctrl+C.
int plat_spawn_updater(const char *const *argv, const char *folder, const char *output);
// The process number of the launcher.
unsigned long plat_self_pid();
// A file (a download under way) removed when the launcher ends while it is set: an exit, or
// SIGINT, SIGTERM or SIGHUP on POSIX. Null clears it. One at a time.
void plat_remove_on_exit(const char *path);

// Plain computations that the Windows implementation builds on; they are the same
// everywhere and tested everywhere.

// One Windows command line from an argument vector (at most 8191 bytes; the rest dropped).
std::string plat_win_command_line(const char *const *argv);
// The line that runs a batch script through the command interpreter `cmd_exe`, with `argv`
// (null-terminated: the script, then its arguments):
//   "<cmd_exe>" /d /v:off /c ""<script>" <arguments as plat_win_command_line quotes them>"
// The script is a file, never one of cmd.exe's own commands (a quoted "echo" is no command),
// and neither it nor an argument may hold a quote or a "%" (cmd.exe has no escape for either
// inside quotes, and expands %NAME% on this line): a script is named relative to the folder it
// is started in, so no player's folder name is ever on the line. Never cut.
std::string plat_win_cmd_line(const char *cmd_exe, const char *const *argv);
// The line a child started with `argv` gets: plat_win_cmd_line when argv[0] is cmd.exe (any
// folder, any letter case) and argv[1] is "/c", else plat_win_command_line.
std::string plat_win_child_line(const char *const *argv);
// The file:/// URL of a Windows path (a drive's, a share's as file://server/share/...): forward
// slashes, letters beyond ASCII as they are (UTF-8), and percent-encoded only what a URL's path
// can't hold (a space, "%", "#", "?", quotes, brackets, controls...).
std::string plat_win_file_url(const char *path);
// `extra` first, then the entries of `current` whose name no extra entry has (names compared
// without regard to case when `ignore_case`; an extra with no "=" or a leading "=" overrides
// nothing).
std::vector<std::string> plat_env_merge(const char *const *extra,
                                        const std::vector<std::string> &current, bool ignore_case);
// A Windows environment block: the merged entries (names compared without regard to case) in
// UTF-16, each ended by a NUL, the block by one more.
std::u16string plat_win_env_block(const char *const *extra,
                                  const std::vector<std::string> &current);

// The language the desktop speaks to the player, as a locale name ("de_DE.UTF-8", "fr"): on
// POSIX the first set of LC_ALL, LC_MESSAGES and LANG; on Windows the user's UI language.
// Empty when the system doesn't say.
std::string plat_ui_language();
// The local wall-clock hour and minute of a Unix time. 1 when the system could tell.
int plat_local_clock(int64_t unix_seconds, int *hour, int *minute);

// --- the launcher's log ---

// The most a log file holds; what comes after goes to standard error only.
constexpr int64_t PLAT_LOG_LIMIT = int64_t{1} << 20;
// Opens the log at `path` for this run (the last run's becomes `old_path`); every plat_log line
// after this goes there too, with the local date and time in front. 1 when it is open.
int plat_log_open(const char *path, const char *old_path);
void plat_log_close();
// A line for the log alone (a run's start): standard error keeps only the diagnostics.
void plat_log_note(const char *line);
// One diagnostic line ("launcher: ...\n", printf's format): on standard error, and in the log
// when one is open. Any thread.
void plat_log(const char *format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// --- the desktop ---

// Lets a program without a console of its own (a Windows GUI program) write to the console it
// was started from, when its standard output and error lead nowhere. 1 when what it writes
// there is seen (handed-over handles, or the console), 0 when it goes nowhere (a program
// started from Explorer or a shortcut). Nothing to do elsewhere: 1.
int plat_console_attach();

// The window the file dialog belongs to (modal to it where the system allows).
void plat_picker_window(SDL_Window *window);
// Shows the system's open-file dialog for ROMs (.nds and .zip in any letter case), opened in
// `start_folder` (UTF-8; empty or null: the dialog's own choice), without blocking the caller.
// 1 when it is showing.
int plat_picker_open(const char *title, const char *filter_name, const char *start_folder);
// 0 still open; 1 a file was chosen (its whole UTF-8 path in `path`, however long); -1 the
// player cancelled; -2 no dialog could be shown or it failed.
int plat_picker_poll(std::string *path);
// Brings an open dialog in front of the window again (1), or says the system gives no way to
// (0): the player then has to find it.
int plat_picker_raise();
// Stops waiting for a dialog that may never have shown (a desktop service that took the
// request and stays silent), takes it away if it did show, and lets the next poll try the
// system's other ways to ask. 1 when there was such a wait, 0 when the open dialog is one the
// player can be trusted to see.
int plat_picker_give_up();
// Calls `wake` (from a thread of its own) when an open dialog has answered, so that the window
// can sleep until then; plat_picker_poll then tells the answer. Set once, before any dialog.
void plat_picker_watch(void (*wake)());
// 1 when the display the window is on has gone (the compositor ended): the launcher ends as
// when its window is closed.
int plat_display_lost(SDL_Window *window);
// Closes a dialog still open and waits for it, before the window goes.
void plat_picker_close();
// Claims `name` for the rest of this process's life; the system frees it when the process
// ends. 1 claimed, 0 another process holds it.
int plat_instance_claim(const char *name);
// Asks the process that holds `name` to bring its window, titled `window_title`, forward, and,
// with a `path`, to take that file as if it had been dropped on its window. 1 when it was
// asked.
int plat_instance_signal(const char *name, const char *window_title, const char *path = nullptr);
// 1 once for each time another process asked this one to bring its window forward; `path`
// (when not null) then holds the file it handed over, or nothing.
int plat_instance_poll(std::string *path = nullptr);
// Calls `wake` (from a thread of its own) each time such a request comes, so the window can
// sleep until then; plat_instance_poll then says so. 0 where requests need no watching (the
// asking launcher raises the window itself) or nothing is claimed.
int plat_instance_watch(void (*wake)());
// The folder under which the desktop keeps the applications menu's entries ("applications")
// and the icon themes ("icons"), for a program to add itself to: $XDG_DATA_HOME, else
// ~/.local/share. 0 where programs are put in the menu otherwise (Windows: shortcuts).
int plat_menu_home(std::string *folder);
// A long run ended while the window was in the background: the desktop's notification (the
// freedesktop service on the session bus), or the task bar button's flash (Windows). Never
// waits; nothing happens where no service answers.
void plat_notify_done(SDL_Window *window, const char *title, const char *body);
// The install bar's progress (0..1) on the task bar's entry where the desktop shows one
// (ITaskbarList3; the Unity launcher API); below 0 takes it away. Never waits.
void plat_taskbar_progress(SDL_Window *window, float frac);
// The address that opens a folder in the system's file browser.
std::string plat_folder_url(const char *folder);
// 0 when the system surely has nothing to open links and folders with (no xdg-open).
int plat_can_open_links();
// Tells the player something went wrong where a program started from the desktop has no
// console to say it: a message box on Windows, which waits until it is closed. Nothing on
// POSIX, where the diagnostics on standard error are seen.
void plat_alert(const char *title, const char *text);
// The same for a message that tells, not warns (the usage asked for): an information box on
// Windows, nothing on POSIX.
void plat_notice(const char *title, const char *text);

// --- the names this system gives the project's programs and scripts ---

struct plat_conventions {
    const char *game_exe;     // the game, in the game folder
    const char *launcher_exe; // the launcher itself
    const char *pack_exe;     // the HD pack tool
    const char *build_script; // the project's build script, in the project folder
    const char *script_ext;   // the scripts the launcher writes
    int batch_scripts;        // 1: Windows batch scripts (CRLF), 0: POSIX shell scripts (LF)
    const char *shell;        // the command interpreter that runs scripts
    const char *shell_flag;   // its "run this script" flag, or null when none is needed
    const char *here;         // how a program in the current folder is named: "./"
    char dir_sep;             // the folder separator in paths handed to programs
    int names_ignore_case;    // 1: names that differ only in letter case are the same file
    int program_icon;         // 1: the program file carries the window's icon (Windows)
};
const plat_conventions &plat_conv();

// --- text -----------------------------------------------------------------
// Plain computation, the same on every system.

// Invalid UTF-8 becomes U+FFFD, one per bad byte.
std::u16string plat_utf8_to_utf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string plat_utf16_to_utf8(std::u16string_view text);
// How an editor saved a text file: UTF-8 (or bytes of no known form), UTF-8 after a byte-order
// mark, or UTF-16 after its byte-order mark, little- or big-endian (Notepad's "Unicode").
enum { PLAT_TEXT_PLAIN = 0, PLAT_TEXT_UTF8_BOM = 1, PLAT_TEXT_UTF16LE = 2, PLAT_TEXT_UTF16BE = 3 };
// A file's bytes as UTF-8 text without the byte-order mark, and the form they came in (*form);
// bytes without a mark are taken as they are. An odd last byte of UTF-16 becomes U+FFFD.
std::string plat_text_decode(std::string_view bytes, int *form);
// UTF-8 text as the bytes of a file in `form`, its byte-order mark first.
std::string plat_text_encode(std::string_view text, int form);
// 1 when `text` is UTF-8; a sequence cut short at its very end counts (a line cut to fit).
int plat_utf8_valid(std::string_view text);
// A line a child process wrote, made UTF-8 in place (`size` bytes with the NUL, cut at a
// character): on Windows a line that isn't UTF-8 is in the console's OEM code page, as
// cmd.exe and most tools write unless a script switched to UTF-8; elsewhere nothing changes.
void plat_child_line(char *line, size_t size);
