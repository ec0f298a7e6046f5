// The game's own update fetches the whole archive from the archive host (the tests' local HTTPS
// server) as the launcher's download does: held to the minimum pace, with no deadline in all,
// which only a version file or the release list has.
#include "platform.h"
#include "platform_http.h"
#include "test_server.h"
#include "test_util.h"
#include "update.h"
#include "zip_maker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

int update_install_into(const char *root, const char *branch, const char *version,
                        unsigned long pid, char *err, size_t err_size);

namespace {

namespace fs = std::filesystem;

// Sets the fetch's limits for one test and puts the usual ones back after it.
struct limits_for_test {
    explicit limits_for_test(const plat_http_timeouts &t) { https_set_timeouts(t); }
    ~limits_for_test() { https_set_timeouts(HTTPS_TIMEOUTS); }
    limits_for_test(const limits_for_test &) = delete;
    limits_for_test &operator=(const limits_for_test &) = delete;
};

// The number of a process that has already ended: the apply script has nothing to wait for.
unsigned long ended_pid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return static_cast<unsigned long>(pid);
}

// Whether `text` came into `file` within `limit`.
bool came(const std::string &file, const std::string &text, std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (read_file(file).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A whole zip of about n bytes (its one entry stored, not compressed) holding no project.
std::string archive_of(size_t n) {
    std::string bytes;
    while (bytes.size() < n) bytes += static_cast<char>('a' + bytes.size() % 26);
    return zip_make({zip_file("top/noise.txt", bytes, 0100644, false)});
}

} // namespace

TEST(UpdateInstallPace, TheArchiveIsHeldToThePaceNotToTheSmallFilesDeadline) {
    server_route server;
    ASSERT_EQ(server.problem, "");
    ScopedEnv no_source("VLMR_UPDATE_SOURCE", "");
    fs::path heads = fs::path(test_server_root()) / UPDATE_REPO / "zip/refs/heads";
    fs::remove_all(heads);
    fs::create_directories(heads);
    // The server sends a ".slow" file 1 KiB every 50 ms: 20 KiB a second, so this one takes
    // at least five seconds.
    const std::string archive = archive_of(100 * 1024);
    write_file((heads / "main.slow").string(), archive);
    const std::string broke =
        "the download broke off (" + std::to_string(PLAT_HTTP_TIMED_OUT) + ")";
    // The connection and each wait have a minute: only the pace or the deadline can end these.
    struct {
        const char *what;
        plat_http_timeouts limits;
        bool small; // through update_https_get, as a version file is fetched
        std::string err;
    } cases[] = {
        // 1 KiB in every 2 s is kept twenty times over; the small files' 2 s in all is not.
        {"the game's update, paced, past the small files' deadline",
         {60000, 60000, 60000, 60000, 1024, 2000, 2000},
         false,
         ""},
        {"a version file through the same server, the same limits",
         {60000, 60000, 60000, 60000, 1024, 2000, 2000},
         true,
         broke},
        // 64 KiB in every 2 s is more than the server sends.
        {"the game's update below the pace",
         {60000, 60000, 60000, 60000, 64 * 1024, 2000, 0},
         false,
         broke},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        limits_for_test limits(c.limits);
        char err[200] = "";
        if (c.small) {
            char *body = nullptr;
            uint64_t size = 0;
            std::string path = "/" + std::string(UPDATE_REPO) + "/zip/refs/heads/main";
            EXPECT_EQ(update_https_get(ARCHIVE_HOST, path.c_str(), &body, &size, 1 << 20, err,
                                       sizeof err),
                      0);
            EXPECT_EQ(std::string(err), c.err);
            std::free(body);
            continue;
        }
        TempDir project;
        int ok = update_install_into(project.utf8().c_str(), "main", "v3.3", ended_pid(), err,
                                     sizeof err);
        EXPECT_EQ(std::string(err), c.err);
        std::string zip = project.file("update/download.zip");
        if (!c.err.empty()) {
            EXPECT_EQ(ok, 0);
            EXPECT_FALSE(fs::exists(zip));
            continue;
        }
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(read_file(zip), archive);
        // This archive holds no project: the started script says so and ends, before the
        // folder goes.
        std::string log = project.file("update/apply.log");
        EXPECT_TRUE(came(log, "could not be installed", std::chrono::seconds(120)))
            << read_file(log);
    }
    fs::remove_all(fs::path(test_server_root()) / UPDATE_REPO);
}
