// The version check: the version line of runtime/version.h on the branches "stable" and
// "main", from GitHub or from a test source folder; its background form; the project folder.
#include "platform.h"
#include "update.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

static constexpr size_t VERSION_FILE_MAX = 65536;

static bool version_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

int parse_version(const char *file_text, char *out) {
    static const char KEY[] = "\n#define VLMR_VERSION \"";
    out[0] = '\0';
    const char *at = file_text ? std::strstr(file_text, KEY) : nullptr;
    if (!at) return 0;
    at += sizeof KEY - 1;
    int n = 0;
    while (n < VERSION_TEXT_SIZE - 1 && at[n] && at[n] != '"') {
        out[n] = at[n];
        ++n;
    }
    out[n] = '\0';
    for (int i = 0; i < n; ++i)
        if (!version_char(out[i])) return 0;
    if (n == 0) return 0;
    return n > 1 && out[0] == 'v';
}

// The folder that stands in for GitHub, when VLMR_UPDATE_SOURCE is set and not empty.
static bool test_source(std::string *folder) {
    return plat_get_env("VLMR_UPDATE_SOURCE", folder) && !folder->empty();
}

static int read_from_source(const std::string &source, const char *branch, char *out, char *error) {
    char path[1024];
    std::snprintf(path, sizeof path, "%s/%s/runtime/version.h", source.c_str(), branch);
    std::unique_ptr<FILE, int (*)(FILE *)> file(plat_fopen(path, "rb"), std::fclose);
    if (!file) {
        update_say(error, 160, "net_test_source");
        return 0;
    }
    std::unique_ptr<char, void (*)(void *)> text(
        static_cast<char *>(std::calloc(VERSION_FILE_MAX, 1)), std::free);
    if (!text) return 0; // the branch reads as empty, without a message
    std::fread(text.get(), 1, VERSION_FILE_MAX - 1, file.get());
    if (parse_version(text.get(), out)) return 1;
    update_say(error, 160, "net_version", branch);
    return 0;
}

static int read_from_github(const char *branch, char *out, char *error) {
    char path[1024];
    std::snprintf(path, sizeof path, "/%s/%s/runtime/version.h", UPDATE_REPO, branch);
    char *body = nullptr;
    uint64_t size = 0;
    if (!update_https_get(RAW_HOST, path, &body, &size, VERSION_FILE_MAX, error, 160)) return 0;
    std::unique_ptr<char, void (*)(void *)> text(body, std::free);
    if (parse_version(text.get(), out)) return 1;
    update_say(error, 160, "net_version_github", branch);
    return 0;
}

void read_version(const char *branch, char *out, char *error) {
    out[0] = '\0';
    std::string source;
    int ok = test_source(&source) ? read_from_source(source, branch, out, error)
                                  : read_from_github(branch, out, error);
    if (!ok) out[0] = '\0';
}

int update_check_now(update_check_result *result) {
    std::memset(result, 0, sizeof *result);
    read_version("stable", result->stable_version, result->error);
    if (!result->error[0]) read_version("main", result->main_version, result->error);
    result->ok = result->stable_version[0] && result->main_version[0] && !result->error[0];
    return result->ok;
}

// --- the background check ---

// 0 none started, 1 running, 2 result ready, 3 result taken; it only moves forward (but for
// 1 -> 0 when the thread can't start), so the check runs at most once per process.
static std::atomic<int> g_async_state{0};
// Written by the check's thread before the state becomes 2, read only after that.
static update_check_result g_async;

static void check_thread() {
    update_check_now(&g_async);
    g_async_state.store(2, std::memory_order_release);
}

int update_check_async() {
    int was = 0;
    if (!g_async_state.compare_exchange_strong(was, 1, std::memory_order_acq_rel)) return was;
    try {
        std::thread(check_thread).detach();
    } catch (const std::system_error &) {
        g_async_state.store(0, std::memory_order_release);
        return 0;
    }
    return 1;
}

int update_poll(update_check_result *result) {
    // Taking the result first (2 -> 3) means two pollers can never both receive it.
    int ready = 2;
    if (!g_async_state.compare_exchange_strong(ready, 3, std::memory_order_acq_rel)) return 0;
    *result = g_async;
    return 1;
}

// --- the project folder ---

// The project folder of a program at `self_path`: the folder above the program's own, when it
// holds the build script and tools/build-game.sh. Declared by the tests as well.
int update_find_project_dir(const std::string &self_path, std::string *dir) {
    const char sep = plat_conv().dir_sep;
    if (plat_utf8_to_utf16(self_path).size() >= 260) return 0;
    size_t file_start = self_path.rfind(sep);
    if (file_start == std::string::npos || file_start == 0) return 0;
    size_t folder_start = self_path.rfind(sep, file_start - 1);
    if (folder_start == std::string::npos) return 0;
    std::string root = self_path.substr(0, folder_start);
    std::string script = root + sep + plat_conv().build_script;
    std::string build_game = root + sep + "tools" + sep + "build-game.sh";
    if (!plat_exists(script.c_str()) || !plat_exists(build_game.c_str())) return 0;
    *dir = root;
    return 1;
}

const char *update_project_dir() {
    static char g_root[780];
    static bool g_found = false;
    if (g_found) return g_root;
    std::string self, root;
    if (!plat_self_path(&self) || !update_find_project_dir(self, &root)) return nullptr;
    if (root.size() >= sizeof g_root) return nullptr;
    std::memcpy(g_root, root.c_str(), root.size() + 1);
    g_found = true;
    return g_root;
}
