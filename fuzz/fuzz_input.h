// What the fuzz targets share: the input as a text of its exact size, and a scratch folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

// The input with a NUL after it, in a block of exactly that size so that a read past the NUL
// is caught.
inline std::unique_ptr<char[]> fuzz_text(const uint8_t *data, size_t size) {
    std::unique_ptr<char[]> text(new char[size + 1]);
    if (size) std::memcpy(text.get(), data, size);
    text[size] = 0;
    return text;
}

// Checks a property; a violation stops the run as a crash that libFuzzer records.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) __builtin_trap();                                                             \
    } while (0)

// Makes a folder of its own under $TMPDIR (or /tmp), once per process, and works in it: the
// parsers that read files read them from the working folder.
inline const std::string &fuzz_enter_scratch() {
    static const std::string dir = [] {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vlmr-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
            std::perror("fuzz: scratch folder");
            std::abort();
        }
        return pattern;
    }();
    return dir;
}

// Replaces the file at `path` (relative to the scratch folder) with the input.
inline void fuzz_write_file(const char *path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path, "wb");
    if (!f) {
        std::perror(path);
        std::abort();
    }
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}
