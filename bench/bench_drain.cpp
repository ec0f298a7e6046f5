// The launcher's reader of a child's output, driven as the worker drives it: runs PROGRAM,
// counts the lines it hands out, checks them against the expected count and bytes, and prints
// "WALL CPU" (seconds, this process's user and system time).
//   bench-drain LINES BYTES PROGRAM [ARGS...]
#include "bench_clock.h"
#include "work/proc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench-drain LINES BYTES PROGRAM [ARGS...]\n");
        return 2;
    }
    long long want_lines = std::atoll(argv[1]), want_bytes = std::atoll(argv[2]);
    double wall0 = bench_now(), cpu0 = bench_cpu_self();
    proc *p = proc_start(argv + 3, nullptr, nullptr);
    if (!p) {
        std::fprintf(stderr, "bench-drain: can't start %s\n", argv[3]);
        return 1;
    }
    long long lines = 0, bytes = 0;
    char line[1024];
    int r;
    while ((r = proc_read_line(p, line, sizeof line)) != -1) {
        if (r == 1) {
            ++lines;
            bytes += static_cast<long long>(std::strlen(line)) + 1; // the newline it came with
        } else {
            proc_wait(p, 30);
        }
    }
    int code = proc_exit_code(p);
    proc_free(p);
    double wall = bench_now() - wall0, cpu = bench_cpu_self() - cpu0;
    if (code != 0 || lines != want_lines || bytes != want_bytes) {
        std::fprintf(stderr,
                     "bench-drain: WRONG: %lld lines, %lld bytes, exit %d (want %lld, %lld, 0)\n",
                     lines, bytes, code, want_lines, want_bytes);
        return 1;
    }
    std::printf("%.6f %.6f\n", wall, cpu);
    return 0;
}
