// What another program or another user can put at a writer's temporary name: a FIFO
// (opening one for writing waits for a reader for good) or a link to someone else's file.
// Each writer replaces it with a file of its own and leaves the link's target alone.
#include "../writers.h"
#include "fifo_release.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST_F(Writers, AFifoOrALinkAtTheTemporaryNameIsReplaced) {
    TempDir elsewhere;
    std::string target = elsewhere.file("someone's file");
    struct {
        const char *what;
        std::function<void(const std::string &)> leave;
    } odd[] = {
        {"a FIFO", [](const std::string &temp) { ASSERT_EQ(mkfifo(temp.c_str(), 0644), 0); }},
        {"a link to someone's file",
         [&](const std::string &temp) { fs::create_symlink(target, temp); }},
    };
    for (const auto &o : odd) {
        for (const writer &w : WRITERS) {
            SCOPED_TRACE(std::string(o.what) + ", " + w.what);
            write_file(target, "not the launcher's");
            o.leave(dir.file(w.temp));
            EXPECT_TRUE(run_past_fifos(w.what, [&] { return w.write(dir); }, {dir.file(w.temp)}));
            expect_written(w);
            EXPECT_EQ(read_file(target), "not the launcher's");
        }
    }
}
