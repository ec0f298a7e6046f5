// Running a writer that may block on a FIFO left at its temporary name, without the test
// hanging with it.
#pragma once

#include "../test_util.h"

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs `write` on a thread of its own and gives back its result. A writer still stuck after
// the hang limit is let go by opening the other end of each FIFO in `fifos` (and draining
// what it writes), so the test fails instead of hanging.
inline bool run_past_fifos(const std::string &what, const std::function<bool()> &write,
                           const std::vector<std::string> &fifos) {
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread t([&] {
        ok = write();
        done = true;
    });
    if (!wait_until([&] { return done.load(); })) {
        ADD_FAILURE() << waited_for(what + " to return");
        std::vector<int> ends;
        for (const std::string &fifo : fifos) {
            int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ends.push_back(fd);
        }
        char sink[4096];
        while (!done) {
            for (int fd : ends)
                while (read(fd, sink, sizeof sink) > 0) {}
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int fd : ends) close(fd);
    }
    t.join();
    return ok;
}
