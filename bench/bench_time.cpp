// Runs a program and writes its wall time and its CPU time (user and system, its children's
// included) in seconds to OUT, as "WALL CPU"; exits as the program did.
//   bench-time OUT PROGRAM [ARGS...]
#include "bench_clock.h"

#include <cerrno>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-time OUT PROGRAM [ARGS...]\n");
        return 2;
    }
    double start = bench_now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::fprintf(stderr, "bench-time: can't start %s\n", argv[2]);
        return 127;
    }
    int status = 0;
    rusage u = {};
    while (wait4(pid, &status, 0, &u) < 0 && errno == EINTR) {}
    double wall = bench_now() - start;
    double cpu = bench_cpu(u);
    FILE *out = std::fopen(argv[1], "w");
    if (!out || std::fprintf(out, "%.6f %.6f\n", wall, cpu) < 0 || std::fclose(out) != 0) {
        std::fprintf(stderr, "bench-time: can't write %s\n", argv[1]);
        return 1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    std::fprintf(stderr, "bench-time: %s ended by signal %d\n", argv[2], WTERMSIG(status));
    return 128 + WTERMSIG(status);
}
