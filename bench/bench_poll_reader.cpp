// The plain reader the launcher's is measured against: PROGRAM's output and errors through one
// pipe, read with a blocking poll() and read() of 64 KiB, split into lines and counted.
// Checks the count and bytes, and prints "WALL CPU" as bench-drain does.
//   bench-poll-reader LINES BYTES PROGRAM [ARGS...]
#include "bench_clock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

static pid_t spawn_piped(char **argv, int *read_fd) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_adddup2(&io, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&io, fds[1], STDERR_FILENO);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &io, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&io);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    *read_fd = fds[0];
    return pid;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench-poll-reader LINES BYTES PROGRAM [ARGS...]\n");
        return 2;
    }
    long long want_lines = std::atoll(argv[1]), want_bytes = std::atoll(argv[2]);
    double wall0 = bench_now(), cpu0 = bench_cpu_self();
    int fd = -1;
    pid_t pid = spawn_piped(argv + 3, &fd);
    if (pid < 0) {
        std::fprintf(stderr, "bench-poll-reader: can't start %s\n", argv[3]);
        return 1;
    }
    static char buf[65536];
    long long lines = 0, bytes = 0;
    for (;;) {
        pollfd pfd = {fd, POLLIN, 0};
        if (poll(&pfd, 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        bytes += n;
        for (const char *at = buf, *end = buf + n;
             (at = static_cast<const char *>(std::memchr(at, '\n', static_cast<size_t>(end - at))));
             ++at)
            ++lines;
    }
    close(fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    double wall = bench_now() - wall0, cpu = bench_cpu_self() - cpu0;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0 || lines != want_lines || bytes != want_bytes) {
        std::fprintf(
            stderr,
            "bench-poll-reader: WRONG: %lld lines, %lld bytes, exit %d (want %lld, %lld, 0)\n",
            lines, bytes, code, want_lines, want_bytes);
        return 1;
    }
    std::printf("%.6f %.6f\n", wall, cpu);
    return 0;
}
