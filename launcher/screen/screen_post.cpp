// What the screen says on the install line: the failures of its own actions.
#include "core/text.h"
#include "screen/screen.h"
#include "work/work.h"

#include <cstdio>
#include <string>

void screen_post_error(const char *message) {
    work_post_install(
        [](progress_line *line, const void *text) {
            std::snprintf(line->text, sizeof line->text, "%.199s", static_cast<const char *>(text));
            line->mark = LINE_FAILED;
        },
        message);
}

void screen_post_error_key(const char *key, const char *arg) {
    const char *words[2] = {key, arg};
    work_post_install(
        [](progress_line *line, const void *given) {
            const char *const *w = static_cast<const char *const *>(given);
            const std::string right = line->right; // kept, as screen_post_error keeps it
            line_say(line, w[0], w[1], nullptr, 0, right.c_str(), line->frac, LINE_FAILED);
        },
        words);
}
