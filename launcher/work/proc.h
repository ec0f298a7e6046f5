// Child processes followed by their output, line by line, and the parsers of the lines
// that the build script and the HD pack tool write.
#pragma once

#include "core/lstate.h"

#include <cstddef>

// A line longer than PROC_BUF comes out in PROC_BUF-byte pieces; the buffer holds several
// pieces' worth, so a chatty child is read in few large reads.
constexpr int PROC_BUF = 8192;
constexpr int PROC_ROOM = 65536;

struct plat_process;

// One running child; owned by the thread that started it (the worker).
struct proc {
    char buf[PROC_ROOM]; // output read and not yet handed out: buf[start, start + len)
    int start;
    int len;
    int eof;       // the output has ended
    int exit_code; // -1 until known
    plat_process *process;
};

// Starts argv[0] with `argv` (null-terminated), extra "NAME=value" entries (or null), in
// `folder` (null: the launcher's own), output and errors joined. Null when it can't start.
proc *proc_start(const char *const *argv, const char *const *extra_env, const char *folder);
// 1 a line in `line` (cut to size - 1), 0 nothing yet (call again later), -1 the child has
// ended and all its output was handed out. Never blocks while the child runs.
int proc_read_line(proc *p, char *line, size_t size);
// The reading loop's pause when no line is waiting: output or the child's end cuts it short,
// so it only bounds how late a child whose pipe a grandchild still holds is seen to end.
constexpr int PROC_PAUSE_MS = 250;
// Waits at most `ms` until proc_read_line has something new: output, or the pipe's end.
// Returns at once when a whole line is already waiting. For the reading loop's pauses.
void proc_wait(proc *p, int ms);
int proc_exit_code(const proc *p);
void proc_free(proc *p);

// A build output line: 0 not for us, 1 "progress F TEXT" (frac and step set), 2 a
// "BUILD FAILED" line (step holds it whole).
int parse_build_line(const char *line, float *frac, char *step, size_t size);
// One line of the HD pack tool's status file; 1 when valid. The record is zeroed first.
int parse_pack_status(const char *line, pack_status *st);
