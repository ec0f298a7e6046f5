// The shared model and its lock: the one place that holds them, the window's wake-up, the
// writers of a progress line and the main thread's doors.
#include "core/text.h"
#include "work/work_inner.h"

#include <atomic>
#include <cstdio>
#include <cstring>

launcher_model g_m;

void work_model_init() {
    if (!g_m.lock) g_m.lock = SDL_CreateMutex();
}

// The window sleeps until something happens; a change of the model is told by an event.
// g_wake_type is set by the main thread before the worker starts. g_wake_pending: set by
// whoever pushes the event, cleared by the main thread before it looks at the model, so at
// most one such event waits at a time however often the run writes.
static std::atomic<Uint32> g_wake_type{0};
static std::atomic<bool> g_wake_pending{false};

void work_wake_init() {
    if (g_wake_type == 0) {
        Uint32 type = SDL_RegisterEvents(1);
        if (type != static_cast<Uint32>(-1)) g_wake_type = type;
    }
}

bool work_is_wake(const SDL_Event &e) {
    return g_wake_type != 0 && e.type == g_wake_type;
}

void work_wake_hold(bool held) {
    g_wake_pending = held;
}

void work_wake() {
    Uint32 type = g_wake_type;
    if (type == 0 || g_wake_pending.exchange(true)) return;
    SDL_Event e = {};
    e.type = type;
    if (SDL_PushEvent(&e) <= 0) g_wake_pending = false;
}

work_lock::work_lock(work_lock_kind k) : kind(k) {
    SDL_LockMutex(g_m.lock);
}

work_lock::~work_lock() {
    SDL_UnlockMutex(g_m.lock);
    if (kind == WORK_WRITE) work_wake();
}

// --- the main thread's doors ---

void work_model_copy(launcher_model *out) {
    work_lock look(WORK_LOOK);
    *out = g_m;
    out->lock = nullptr;
}

void work_post_install(void (*edit)(progress_line *install, const void *arg), const void *arg) {
    work_lock look(WORK_LOOK);
    edit(&g_m.install, arg);
}

void work_model_show(const launcher_model &made_up) {
    work_lock look(WORK_LOOK);
    SDL_mutex *lock = g_m.lock;
    g_m = made_up;
    g_m.lock = lock;
}

// --- a line's writers ---

void line_set(progress_line *line, const char *text, const char *right, float frac, int mark) {
    line->words = {};
    std::snprintf(line->text, sizeof line->text, "%.199s", text ? text : "");
    std::snprintf(line->right, sizeof line->right, "%.79s", right ? right : "");
    line->frac = frac;
    line->mark = mark;
}

static void words_format(const line_words &w, char *out, size_t size) {
    const char *a0 = w.keyed & 1 ? tr(w.arg[0]) : w.arg[0];
    const char *a1 = w.keyed & 2 ? tr(w.arg[1]) : w.arg[1];
    std::snprintf(out, size, tr(w.key), a0, a1);
}

void line_words_keep(progress_line *line, const char *key, const char *a0, const char *a1,
                     int keyed) {
    line_words &w = line->words;
    std::snprintf(w.key, sizeof w.key, "%s", key ? key : "");
    std::snprintf(w.arg[0], sizeof w.arg[0], "%s", a0 ? a0 : "");
    std::snprintf(w.arg[1], sizeof w.arg[1], "%s", a1 ? a1 : "");
    w.keyed = keyed;
    std::snprintf(w.made, sizeof w.made, "%s", line->text);
}

void line_say(progress_line *line, const char *key, const char *a0, const char *a1, int keyed,
              const char *right, float frac, int mark) {
    line_words w = {};
    std::snprintf(w.key, sizeof w.key, "%s", key);
    std::snprintf(w.arg[0], sizeof w.arg[0], "%s", a0 ? a0 : "");
    std::snprintf(w.arg[1], sizeof w.arg[1], "%s", a1 ? a1 : "");
    w.keyed = keyed;
    char text[200];
    words_format(w, text, sizeof text);
    line_set(line, text, right, frac, mark);
    line_words_keep(line, key, a0, a1, keyed);
}

void line_retext(progress_line *line) {
    const line_words &w = line->words;
    if (!w.key[0] || std::strcmp(w.made, line->text) != 0) return;
    char text[200];
    words_format(w, text, sizeof text);
    std::snprintf(line->text, sizeof line->text, "%s", text);
    std::snprintf(line->words.made, sizeof line->words.made, "%s", line->text);
}

void bar(const work_run &run, progress_line *line, const char *text, const char *right, float frac,
         int mark) {
    if (mark == LINE_PLAIN && line == &g_m.install) frac = install_frac(run.in_lo, run.in_hi, frac);
    work_lock lock;
    line_set(line, text, right, frac, mark);
}
