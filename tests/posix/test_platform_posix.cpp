// The desktop side of the platform layer on POSIX: one launcher per folder.
#include "platform.h"

#include <gtest/gtest.h>
#include <string>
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
        int raised = 0;
        for (int i = 0; i < 500 && !raised; ++i) {
            raised = plat_instance_poll();
            usleep(10000);
        }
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
    EXPECT_EQ(c, 'r') << "the holder was asked to raise its window";
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(plat_instance_claim(name.c_str()), 1) << "free again once the holder ended";
    EXPECT_EQ(plat_instance_poll(), 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}
