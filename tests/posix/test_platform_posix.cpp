// The desktop side of the platform layer on POSIX: one launcher per folder.
#include "../test_util.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(PlatformInstance, OneHolderAtATimeAndRaiseRequests) {
    std::string name = "vlmr-test-instance-" + std::to_string(getpid());
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t holder = fork();
    if (holder == 0) {
        // The first launcher: holds the name and counts the raise requests it gets.
        char c = plat_instance_claim(name.c_str()) ? 'y' : 'n';
        ssize_t w = write(ready[1], &c, 1);
        bool raised = wait_until([] { return plat_instance_poll() != 0; });
        c = raised ? 'r' : '-';
        w = write(done[1], &c, 1);
        (void)w;
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(plat_instance_claim(name.c_str()), 0) << "the name is taken";
    EXPECT_EQ(plat_instance_signal(name.c_str(), "Velmora Ravere"), 1);
    ASSERT_EQ(read(done[0], &c, 1), 1);
    EXPECT_EQ(c, 'r') << "the holder was asked to raise its window ('-': it "
                      << waited_for("the request") << ")";
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(plat_instance_claim(name.c_str()), 1) << "free again once the holder ended";
    EXPECT_EQ(plat_instance_poll(), 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// A ROM dropped on a second launcher reaches the first with the raise request; a raise alone
// hands over nothing.
TEST(PlatformInstance, AFileHandedOverReachesTheHolder) {
    std::string name = "vlmr-test-instance-" + std::to_string(getpid());
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t holder = fork();
    if (holder == 0) {
        char c = plat_instance_claim(name.c_str()) ? 'y' : 'n';
        ssize_t w = write(ready[1], &c, 1);
        for (int i = 0; i < 2; ++i) {
            std::string path = "(none)";
            wait_until([&] { return plat_instance_poll(&path) != 0; });
            path += "\n";
            w = write(done[1], path.data(), path.size());
        }
        (void)w;
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const std::string rom = "/home/zoë/Téléchargements/velmora (1).nds";
    EXPECT_EQ(plat_instance_signal(name.c_str(), "Velmora Ravere", rom.c_str()), 1);
    EXPECT_EQ(plat_instance_signal(name.c_str(), "Velmora Ravere"), 1);
    std::string said;
    char buf[512];
    for (ssize_t n; std::count(said.begin(), said.end(), '\n') < 2 &&
                    (n = read(done[0], buf, sizeof buf)) > 0;)
        said.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(said, rom + "\n\n") << "the path, then nothing for the raise";
    waitpid(holder, nullptr, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// Written by the watcher's thread in the holder (a forked copy of this test).
static int g_woken_fd = -1;

static void note_wake() {
    ssize_t w = write(g_woken_fd, "w", 1);
    (void)w;
}

TEST(PlatformInstance, AWatchedHolderWakesForEachRequestAndTheAskerSurvives) {
    // The claim is the process's for its whole life, and a forked holder inherits it: the
    // same name as the test above, whichever of the two runs first.
    std::string name = "vlmr-test-instance-" + std::to_string(getpid());
    int ready[2], woken[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(woken), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        g_woken_fd = woken[1];
        char c = plat_instance_claim(name.c_str()) && plat_instance_watch(note_wake) ? 'y' : 'n';
        ssize_t w = write(ready[1], &c, 1);
        (void)w;
        pause(); // ended by the test
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    // The watcher takes a request at once and may close before the words arrive; an asker
    // that died of SIGPIPE then would end with a signal instead of 0.
    constexpr int ASKS = 40;
    pid_t asker = fork();
    ASSERT_GE(asker, 0);
    if (asker == 0) {
        for (int i = 0; i < ASKS; ++i) plat_instance_signal(name.c_str(), "Velmora Ravere");
        _exit(0);
    }
    int status = -1;
    waitpid(asker, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "asker status " << status;
    int wakes = 0;
    struct pollfd pfd = {woken[0], POLLIN, 0};
    const int limit_ms = static_cast<int>(HANG_LIMIT.count() * 1000);
    for (char got; wakes < ASKS && poll(&pfd, 1, limit_ms) == 1 && read(woken[0], &got, 1) == 1;)
        ++wakes;
    EXPECT_EQ(wakes, ASKS) << "one wake for each request: " << waited_for("the next wake");
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    for (int fd : {ready[0], ready[1], woken[0], woken[1]}) close(fd);
}

// Another local user (here: the test, become "nobody") can connect to the launcher's abstract
// name: its requests are dropped, not taken for a raise. (A name another user holds is the
// whole launcher's test, Headless.AnotherUsersNameDoesNotKeepTheLauncherShut.)
class StrangerInstance : public ::testing::Test {
  protected:
    // The name of the tests above: this process may already hold it, and a forked holder
    // then holds it too.
    std::string name = "vlmr-test-instance-" + std::to_string(getpid());

    void SetUp() override {
        if (getuid() != 0) GTEST_SKIP() << "becoming another user needs root";
    }
    // Runs `body` in a child that has become the user "nobody"; its exit code.
    template <class Body> static pid_t as_stranger(Body body) {
        pid_t pid = fork();
        if (pid == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
            _exit(body());
        }
        return pid;
    }
    sockaddr_un address(socklen_t *len) const {
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path + 1, name.data(), name.size());
        *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        return addr;
    }
};

TEST_F(StrangerInstance, AnotherUsersRaiseRequestIsIgnored) {
    int ready[2], go[2], result[2];
    for (int *p : {ready, go, result}) ASSERT_EQ(pipe(p), 0);
    pid_t holder = fork();
    if (holder == 0) {
        close(go[1]); // the test's closing it ends the holder
        char c = plat_instance_claim(name.c_str()) ? 'y' : 'n';
        ssize_t w = write(ready[1], &c, 1);
        // Each "go" from the test: one poll, its answer sent back.
        while (read(go[0], &c, 1) == 1) {
            c = plat_instance_poll() ? 'r' : '-';
            w = write(result[1], &c, 1);
        }
        (void)w;
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    pid_t stranger = as_stranger([&] {
        socklen_t len;
        sockaddr_un addr = address(&len);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) return 10 + errno % 80;
        return send(fd, "raise\n", 6, MSG_NOSIGNAL) == 6 ? 0 : 1;
    });
    int status = -1;
    waitpid(stranger, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the stranger's request: status " << status;
    // The stranger's connection waits at the holder: its poll must not take it for a request.
    ASSERT_EQ(write(go[1], "p", 1), 1);
    ASSERT_EQ(read(result[0], &c, 1), 1);
    EXPECT_EQ(c, '-') << "raised for another user";
    // The launcher's own user is still heard.
    EXPECT_EQ(plat_instance_signal(name.c_str(), "Velmora Ravere"), 1);
    ASSERT_EQ(write(go[1], "p", 1), 1);
    ASSERT_EQ(read(result[0], &c, 1), 1);
    EXPECT_EQ(c, 'r');
    close(go[1]);
    waitpid(holder, nullptr, 0);
    for (int fd : {ready[0], ready[1], go[0], result[0], result[1]}) close(fd);
}

// A failure is told in the system's words with its code, never as a bare number.
TEST(PlatformErrors, ErrorTextHasTheSystemsWords) {
    EXPECT_EQ(plat_error_text(ENOSPC), "No space left on device, error 28");
    EXPECT_EQ(plat_error_text(ENOENT), "No such file or directory, error 2");
    EXPECT_TRUE(plat_error_text(99999).ends_with("error 99999")) << plat_error_text(99999);
}
