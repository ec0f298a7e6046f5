// Small helpers shared by the tests: a private temporary folder, whole-file I/O and waiting.
#pragma once

#include "platform.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

// How long a test waits for what normally comes within a second or two before it calls it a
// hang: far more than any busy or slow machine needs, so that only a hang ever reaches it.
constexpr std::chrono::seconds HANG_LIMIT{120};

// Checks `ready` every 10 ms until it holds (true) or `limit` has passed (false).
template <class Ready> bool wait_until(Ready ready, std::chrono::seconds limit = HANG_LIMIT) {
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The failure message of a wait that reached its limit.
inline std::string waited_for(const std::string &what, std::chrono::seconds limit = HANG_LIMIT) {
    return "waited " + std::to_string(limit.count()) + " s for " + what;
}

// A fresh folder under the system's temporary folder, deleted with everything in it.
class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("vlmr-test-" + std::to_string(rd()));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // UTF-8 in and out, on every system (a narrow path is the ANSI code page on Windows).
    std::string file(const std::string &name) const {
        auto joined = path_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
        std::u8string text = joined.u8string();
        return std::string(text.begin(), text.end());
    }
    const std::filesystem::path &path() const { return path_; }
    std::string utf8() const {
        std::u8string text = path_.u8string();
        return std::string(text.begin(), text.end());
    }

  private:
    std::filesystem::path path_;
};

inline void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file about a process (under /proc), or "" once the process has gone: reading fails then,
// and the failed read throws.
inline std::string read_proc_file(const std::string &path) {
    try {
        return read_file(path);
    } catch (const std::exception &) {
        return "";
    }
}

// A text file as the C library reads it back: the platform's line ends (CRLF on Windows)
// become "\n".
inline std::string read_text_file(const std::string &path) {
    std::string bytes = read_file(path), text;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += bytes[i];
    return text;
}

// Sets (or, given null, removes) an environment variable for the life of the object, then
// puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        had_ = plat_get_env(name, &old_) == 1;
        if (value)
            plat_set_env(name, value);
        else
            plat_unset_env(name);
    }
    ScopedEnv(const char *name, const std::string &value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv() {
        if (had_)
            plat_set_env(name_.c_str(), old_.c_str());
        else
            plat_unset_env(name_.c_str());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    std::string name_, old_;
    bool had_;
};

// Makes `folder` the working folder for the life of the object.
class ScopedCwd {
  public:
    explicit ScopedCwd(const std::filesystem::path &folder)
        : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedCwd() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    ScopedCwd(const ScopedCwd &) = delete;
    ScopedCwd &operator=(const ScopedCwd &) = delete;

  private:
    std::filesystem::path old_;
};

// A stand-in DS ROM of `size` bytes (at least 512): a header with the title, the game code,
// the bytes in use (`used`, or the whole size when 0) and a CRC that checks out (or is off by
// one when `bad_crc`); the rest is `fill` repeated, so that copies can be told apart.
inline std::string ds_rom(const std::string &title, const std::string &code, size_t size,
                          const std::string &fill = "rom", uint32_t used = 0,
                          bool bad_crc = false) {
    std::string rom;
    while (rom.size() < size) rom += fill;
    rom.resize(size < 512 ? 512 : size);
    for (size_t i = 0; i < 0x160; ++i) rom[i] = 0;
    rom.replace(0, title.size() < 12 ? title.size() : 12, title.substr(0, 12));
    rom.replace(12, code.size() < 4 ? code.size() : 4, code.substr(0, 4));
    const uint32_t in_use = used ? used : static_cast<uint32_t>(size);
    for (int i = 0; i < 4; ++i) rom[0x80 + i] = static_cast<char>(in_use >> (8 * i) & 0xFF);
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < 0x15E; ++i) {
        crc ^= static_cast<unsigned char>(rom[i]);
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    if (bad_crc) crc ^= 1;
    rom[0x15E] = static_cast<char>(crc & 0xFF);
    rom[0x15F] = static_cast<char>(crc >> 8);
    rom.resize(size);
    return rom;
}
