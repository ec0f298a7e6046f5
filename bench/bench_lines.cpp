// The child whose output the drain benchmark reads: LINES lines of 80 bytes, written as fast
// as a pipe takes them, in blocks of whole lines.
//   bench-lines LINES
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

static constexpr int LINE = 80;
static constexpr int BLOCK_LINES = 819; // whole lines in just under 64 KiB

static bool write_all(const char *data, size_t size) {
    while (size > 0) {
        ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-lines LINES\n");
        return 2;
    }
    long lines = std::atol(argv[1]);
    static char block[BLOCK_LINES * LINE];
    for (int i = 0; i < BLOCK_LINES; ++i) {
        char *at = block + i * LINE;
        // 79 characters and the newline, like a build step's line of progress
        std::snprintf(at, LINE,
                      "progress 0.%04d compiling src/part_%03d.c into the game's build folder now",
                      i * 10000 / BLOCK_LINES, i);
        size_t len = std::strlen(at);
        std::memset(at + len, '.', static_cast<size_t>(LINE - 1) - len);
        at[LINE - 1] = '\n';
    }
    for (long left = lines; left > 0; left -= BLOCK_LINES) {
        long n = left < BLOCK_LINES ? left : BLOCK_LINES;
        if (!write_all(block, static_cast<size_t>(n) * LINE)) return 1;
    }
    return 0;
}
