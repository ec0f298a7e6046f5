// The launcher's HTTPS fetch of a large file, as the update download does it: streamed
// through https_fetch into an open file, with progress reported. Prints "WALL CPU" (seconds)
// of the fetch alone: the launcher is already running when it downloads.
//   bench-fetch HOST[:PORT] PATH OUT
#include "bench_clock.h"
#include "platform.h"
#include "update.h"

#include <cstdint>
#include <cstdio>

// The update download's own cap on an archive.
static constexpr uint64_t ARCHIVE_MAX = 268435456;

static int64_t g_done = 0;

static void on_progress(int64_t done, int64_t, int64_t) {
    g_done = done;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-fetch HOST[:PORT] PATH OUT\n");
        return 2;
    }
    double wall0 = bench_now(), cpu0 = bench_cpu_self();
    FILE *out = plat_fopen(argv[3], "wb");
    if (!out) {
        std::fprintf(stderr, "bench-fetch: can't write %s\n", argv[3]);
        return 1;
    }
    char err[256] = "";
    int ok = https_fetch(argv[1], argv[2], nullptr, nullptr, out, on_progress, ARCHIVE_MAX, err,
                         sizeof err);
    bool closed = std::fclose(out) == 0;
    double wall = bench_now() - wall0, cpu = bench_cpu_self() - cpu0;
    if (!ok) {
        std::fprintf(stderr, "bench-fetch: %s\n", err);
        return 1;
    }
    if (!closed) {
        std::fprintf(stderr, "bench-fetch: writing %s failed\n", argv[3]);
        return 1;
    }
    std::fprintf(stderr, "bench-fetch: %lld bytes\n", static_cast<long long>(g_done));
    std::printf("%.6f %.6f\n", wall, cpu);
    return 0;
}
