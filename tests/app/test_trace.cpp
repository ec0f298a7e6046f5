// The test trace says each change of what the window shows once, and nothing else.
#include "app/app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The baseline both tests start from: PLAY offered, nothing focused and nothing captured (-1).
// `v{}` zeroes the other fields first, so busy, choose_rom, options, picker and ask_close stay 0
// until a case sets them.
static trace_view ready_view() {
    trace_view v{};
    std::strcpy(v.install, "Everything is up to date, ready to play!");
    v.mark = 1, v.can_play = 1, v.focus = -1, v.capture = -1, v.lang = 1;
    v.width = 1100, v.height = 674;
    return v;
}

TEST(Trace, FirstFrameSaysEverything) {
    trace_view v = ready_view();
    // A null earlier view means there is no frame to compare with, so the values that are zero get
    // printed too. The close question is the exception: with ask_close 0 there is no `close:`
    // line.
    EXPECT_EQ(trace_lines(nullptr, v),
              "install: Everything is up to date, ready to play! | mark=1 | busy=0 | "
              "can_play=1 | choose_rom=0\n"
              "screen: options=0 keys=0 lang_menu=0 capture=-1 picker=0 lang=1\n"
              "focus: -1\n"
              "window: 1100x674\n");
}

// Each case changes at most one field and expects the whole line that holds it, so unchanged
// neighbours are repeated: a new width of 1650 gives `1650x674`.
TEST(Trace, EachChangeGivesItsOwnLine) {
    struct change_case {
        const char *what;
        void (*change)(trace_view *);
        const char *line;
    };
    const change_case cases[] = {
        {"nothing", [](trace_view *) {}, ""},
        {"the install text",
         [](trace_view *v) { std::strcpy(v->install, "Building the game 40 %"); },
         "install: Building the game 40 % | mark=1 | busy=0 | can_play=1 | choose_rom=0\n"},
        {"PLAY withdrawn", [](trace_view *v) { v->can_play = 0; },
         "install: Everything is up to date, ready to play! | mark=1 | busy=0 | can_play=0 | "
         "choose_rom=0\n"},
        {"CHOOSE THE ROM offered", [](trace_view *v) { v->choose_rom = 1; },
         "install: Everything is up to date, ready to play! | mark=1 | busy=0 | can_play=1 | "
         "choose_rom=1\n"},
        {"the options", [](trace_view *v) { v->options = 1; },
         "screen: options=1 keys=0 lang_menu=0 capture=-1 picker=0 lang=1\n"},
        {"a capture", [](trace_view *v) { v->capture = 3; },
         "screen: options=0 keys=0 lang_menu=0 capture=3 picker=0 lang=1\n"},
        {"the file window", [](trace_view *v) { v->picker = 1; },
         "screen: options=0 keys=0 lang_menu=0 capture=-1 picker=1 lang=1\n"},
        {"the focus", [](trace_view *v) { v->focus = 13; }, "focus: 13\n"},
        {"the size", [](trace_view *v) { v->width = 1650; }, "window: 1650x674\n"},
        {"the close question", [](trace_view *v) { v->ask_close = 1; }, "close: asked=1\n"},
    };
    for (const change_case &c : cases) {
        // Both views are built afresh, so a case differs from the baseline by its own change and
        // not by those before it.
        trace_view before = ready_view(), now = ready_view();
        c.change(&now);
        EXPECT_EQ(trace_lines(&before, now), c.line) << c.what;
    }
}
