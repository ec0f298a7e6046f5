// The lines the build script, the update scripts and the HD pack tool write, one per input
// line, through the parsers and the handlers that show them.
#include "fuzz_input.h"
#include "work/proc.h"
#include "work/work.h"
#include "work/work_inner.h"

#include <algorithm>
#include <cstring>
#include <string>

static uint64_t g_clock;
static work_run g_fuzz_run;

// Each call is two seconds later, so that the download speed and time left are worked out.
static uint64_t fake_ticks() {
    return g_clock += 2000;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    work_model_init();
    g_m.install.frac = 0.5f;
    g_fuzz_run.ticks = fake_ticks;
    return 0;
}

static void check_build_line(const char *line, size_t size) {
    std::unique_ptr<char[]> step(new char[size]);
    float frac = -7;
    int r = parse_build_line(line, &frac, step.get(), size);
    FUZZ_CHECK(r >= 0 && r <= 2);
    if (r == 1) FUZZ_CHECK(frac >= 0 && frac <= 1);
    if (r != 0) {
        size_t n = std::strlen(step.get());
        FUZZ_CHECK(n < size);
        // A step that was not cut has lost its line end.
        FUZZ_CHECK(n + 1 == size || n == 0 || (step[n - 1] != '\n' && step[n - 1] != '\r'));
    }
    if (r == 2)
        FUZZ_CHECK(std::strncmp(step.get(), "BUILD FAILED", std::min<size_t>(12, size - 1)) == 0);

    g_fuzz_run.in_lo = 0.25f;
    g_fuzz_run.in_hi = 0.75f;
    std::unique_ptr<char[]> fail_line(new char[200]);
    fail_line[0] = 0;
    on_build_line(g_fuzz_run, line, fail_line.get());
    FUZZ_CHECK(std::strlen(g_m.install.text) < sizeof g_m.install.text);
    FUZZ_CHECK(g_m.install.frac >= 0.25f && g_m.install.frac <= 0.75f);
}

static void check_pack_line(const char *line) {
    pack_status st;
    std::memset(&st, 0x5a, sizeof st);
    int valid = parse_pack_status(line, &st);
    FUZZ_CHECK(std::strlen(st.message) < sizeof st.message);
    if (valid && (st.kind == PACK_ST_DOWNLOAD || st.kind == PACK_ST_INSTALL))
        FUZZ_CHECK(st.done >= 0 && st.done <= st.total);
    for (int code : {0, 1, 2, 3}) {
        pack_result r = pack_outcome(1, code, valid, &st);
        FUZZ_CHECK(code != 0 || r == PACK_OK);
    }
    if (valid && st.kind == PACK_ST_DOWNLOAD) {
        std::unique_ptr<char[]> right(new char[80]);
        dl_right(g_fuzz_run, st.done, st.total, right.get());
        dl_right(g_fuzz_run, st.done, st.total, right.get());
        FUZZ_CHECK(std::strlen(right.get()) < 80);
    }
}

static void check_apply_line(const char *line) {
    std::unique_ptr<char[]> reason(new char[160]);
    reason[0] = 0;
    on_apply_line(line, reason.get());
    size_t n = std::strlen(reason.get());
    FUZZ_CHECK(n < 160);
    FUZZ_CHECK(n == 0 || (reason[n - 1] != ' ' && reason[n - 1] != '\t'));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto text = fuzz_text(data, size);
    size_t step_size = size ? 1 + data[0] % 160 : 160;
    // Lines come as proc_read_line hands them out: without their line feed.
    for (char *line = text.get();;) {
        char *eol = std::strchr(line, '\n');
        if (eol) *eol = 0;
        std::string copy = line;
        auto exact = fuzz_text(reinterpret_cast<const uint8_t *>(copy.data()), copy.size());
        check_build_line(exact.get(), step_size);
        check_pack_line(exact.get());
        check_apply_line(exact.get());
        if (!eol) break;
        line = eol + 1;
    }
    return 0;
}
