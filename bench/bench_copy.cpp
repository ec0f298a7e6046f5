// The launcher's ROM copy alone: SRC to DEST through DEST.part and a rename. Prints "WALL CPU"
// (seconds) of the copy alone: the launcher is already running when it copies.
//   bench-copy SRC DEST
#include "bench_clock.h"
#include "work/work_inner.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench-copy SRC DEST\n");
        return 2;
    }
    double wall0 = bench_now(), cpu0 = bench_cpu_self();
    unsigned long error = work_copy_file(argv[1], argv[2]);
    double wall = bench_now() - wall0, cpu = bench_cpu_self() - cpu0;
    if (error != 0) {
        std::fprintf(stderr, "bench-copy: copy failed, error %lu\n", error);
        return 1;
    }
    std::printf("%.6f %.6f\n", wall, cpu);
    return 0;
}
