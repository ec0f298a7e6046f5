#include "work/proc.h"

#include "platform.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

proc *proc_start(const char *const *argv, const char *const *extra_env, const char *folder) {
    plat_process *child = plat_proc_start(argv, extra_env, folder);
    if (!child) return nullptr;
    auto *p = new (std::nothrow) proc;
    if (!p) {
        plat_proc_free(child); // the child runs on, unwatched, in the kill group
        return nullptr;
    }
    p->start = 0;
    p->len = 0;
    p->eof = 0;
    p->exit_code = -1;
    p->process = child;
    return p;
}

// A newline within the next line's reach (at most PROC_BUF bytes).
static const char *newline_in(const proc *p) {
    int reach = p->len < PROC_BUF ? p->len : PROC_BUF;
    return static_cast<const char *>(
        std::memchr(p->buf + p->start, '\n', static_cast<size_t>(reach)));
}

// Hands out one line: up to a newline, PROC_BUF bytes without one, or the rest after the end.
static int take_line(proc *p, char *line, size_t size) {
    const char *head = p->buf + p->start;
    const char *nl = newline_in(p);
    int taken;
    if (nl)
        taken = static_cast<int>(nl - head) + 1;
    else if (p->len >= PROC_BUF)
        taken = PROC_BUF;
    else if (p->eof && p->len > 0)
        taken = p->len;
    else
        return 0;
    int keep = taken;
    while (keep > 0 && (head[keep - 1] == '\n' || head[keep - 1] == '\r')) --keep;
    if (size > 0) {
        size_t n = static_cast<size_t>(keep) < size - 1 ? static_cast<size_t>(keep) : size - 1;
        std::memcpy(line, head, n);
        line[n] = 0;
        plat_child_line(line, size);
    }
    // Lines are handed out from where they lie; the rest moves only when the tail is full.
    p->start += taken;
    p->len -= taken;
    if (p->len == 0) p->start = 0;
    return 1;
}

// Reads only what the pipe says is waiting, so the worker never blocks on a quiet child: one
// read of all that waits and fits (it is called only when no whole line is left).
static void fill(proc *p) {
    if (p->eof) return;
    if (p->start > 0 && PROC_ROOM - p->start - p->len < PROC_BUF) {
        std::memmove(p->buf, p->buf + p->start, static_cast<size_t>(p->len));
        p->start = 0;
    }
    long waiting = plat_proc_waiting(p->process);
    if (waiting == 0) return;
    long room = PROC_ROOM - p->start - p->len;
    long n = waiting < 0 ? 0
                         : plat_proc_read(p->process, p->buf + p->start + p->len,
                                          waiting < room ? waiting : room);
    if (n <= 0)
        p->eof = 1;
    else
        p->len += static_cast<int>(n);
}

int proc_read_line(proc *p, char *line, size_t size) {
    if (take_line(p, line, size)) return 1;
    fill(p);
    if (take_line(p, line, size)) return 1;
    if (!p->eof) {
        if (!plat_proc_ended(p->process)) return 0;
        if (plat_proc_waiting(p->process) > 0) return 0;
        p->eof = 1;
    }
    if (take_line(p, line, size)) return 1;
    p->exit_code = plat_proc_wait(p->process);
    return -1;
}

void proc_wait(proc *p, int ms) {
    if (p->eof || newline_in(p) || p->len >= PROC_BUF) return;
    plat_proc_await(p->process, ms);
}

int proc_exit_code(const proc *p) {
    return p->exit_code;
}

void proc_free(proc *p) {
    if (!p) return;
    plat_proc_free(p->process);
    delete p;
}

static size_t content_length(const char *line) {
    size_t len = std::strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) --len;
    return len;
}

static void copy_cut(char *dst, size_t size, const char *src, size_t n) {
    if (size == 0) return;
    if (n > size - 1) n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

int parse_build_line(const char *line, float *frac, char *step, size_t size) {
    size_t len = content_length(line);
    std::string_view text(line, len);
    if (text.starts_with("BUILD FAILED")) {
        copy_cut(step, size, line, len);
        return 2;
    }
    if (!text.starts_with("progress ")) return 0;
    const char *start = line + 9;
    char *end = nullptr;
    float f = std::strtof(start, &end);
    if (end == start) return 0;
    size_t at = static_cast<size_t>(end - line);
    // The number ends the line or is followed by a space; "0.5x" is no fraction.
    if (at > len || (at < len && line[at] != ' ')) return 0;
    if (!(f >= 0 && f <= 1)) return 0;
    while (at < len && line[at] == ' ') ++at;
    copy_cut(step, size, line + at, len - at);
    *frac = f;
    return 1;
}

// The tool's reason: the rest after the word, blanks before it and line ends after it gone.
static void pack_message(const char *rest, char *out, size_t size) {
    while (*rest == ' ' || *rest == '\t') ++rest;
    copy_cut(out, size, rest, content_length(rest));
}

int parse_pack_status(const char *line, pack_status *st) {
    std::memset(st, 0, sizeof *st);
    char word[16];
    int at = 0;
    if (std::sscanf(line, "%15s%n", word, &at) != 1) return 0;
    const char *rest = line + at;
    std::string_view w = word;
    if (w == "download") {
        st->kind = PACK_ST_DOWNLOAD;
        long long done, total;
        int part, parts;
        if (std::sscanf(rest, "%lld %lld %d %d", &done, &total, &part, &parts) != 4) return 0;
        st->done = done, st->total = total, st->part = part, st->parts = parts;
        return done >= 0 && done <= total;
    }
    if (w == "install") {
        st->kind = PACK_ST_INSTALL;
        long long done, total;
        if (std::sscanf(rest, "%lld %lld", &done, &total) != 2) return 0;
        st->done = done, st->total = total;
        return done >= 0 && done <= total;
    }
    if (w == "uptodate") return st->kind = PACK_ST_UPTODATE, 1;
    if (w == "done") return st->kind = PACK_ST_DONE, 1;
    if (w == "failed") {
        st->kind = PACK_ST_FAILED;
        pack_message(rest, st->message, sizeof st->message);
        return 1;
    }
    return 0;
}
