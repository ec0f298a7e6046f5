// What another program or another user can put at a writer's temporary name: a FIFO
// (opening one for writing waits for a reader for good) or a link to someone else's file.
// Each writer replaces it with a file of its own and leaves the link's target alone.
#include "../writers.h"
#include "fifo_release.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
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
            std::string temp = dir.file(w.temp);
            auto kind = fs::symlink_status(temp).type();
            EXPECT_TRUE(run_past_fifos(w.what, [&] { return w.write(dir); }, {temp}));
            expect_written(w);
            EXPECT_EQ(read_file(target), "not the launcher's");
            if (w.temp_beside) {
                // neither followed nor removed: it may be someone else's
                EXPECT_EQ(fs::symlink_status(temp).type(), kind);
                fs::remove(temp);
            }
        }
    }
}

// A disk that fills up half way through the file: here a limit on the size of files this
// process writes, past which a write fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    rlimit old_{};
    void (*old_signal_)(int);
};

// A controls.ini write that fails half way (the disk full) leaves the old file whole.
TEST(ControlsFilesPosix, AFailedWriteLeavesTheOldFile) {
    TempDir dir;
    ScopedCwd cwd{dir.path()};
    ScopedEnv writes_on{"VLMR_NO_SETTINGS", nullptr};
    controls_defaults();
    const std::string old = "# " + std::string(200, 'c') + "\npause = F1 | none | b\n";
    write_file(dir.file("controls.ini"), old);
    {
        FileSizeLimit full(100);
        EXPECT_EQ(controls_save(), 0);
    }
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("controls.ini"))));
    EXPECT_EQ(read_text_file(dir.file("controls.ini")), old);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("controls.ini.tmp"))));
}

// A disk that fills up under any writer: the writer says it failed, the file it replaces stays
// as it was, and nothing is left at the temporary name.
TEST_F(Writers, AFullDiskFailsTheWriteAndKeepsTheOldFile) {
    for (const writer &w : WRITERS) {
        SCOPED_TRACE(w.what);
        write_file(dir.file(w.dest), "old");
        {
            FileSizeLimit full(3);
            EXPECT_FALSE(w.write(dir));
        }
        EXPECT_EQ(read_file(dir.file(w.dest)), "old");
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file(w.temp))));
    }
}

// A FIFO or a link at the file's own name (a screenshot asked into a pipe): no writer opens
// it, so none waits for a reader. The new file takes the name, or, for a writer that replaces
// only files, the write fails and the FIFO or the link stays as it was.
TEST_F(Writers, AFifoOrALinkAtTheFileItself) {
    TempDir elsewhere;
    std::string target = elsewhere.file("someone's file");
    for (bool link : {false, true}) {
        for (const writer &w : WRITERS) {
            SCOPED_TRACE(std::string(w.what) + (link ? ", a link" : ", a FIFO"));
            std::string dest = dir.file(w.dest);
            write_file(target, "not the launcher's");
            if (link)
                fs::create_symlink(target, dest);
            else
                ASSERT_EQ(mkfifo(dest.c_str(), 0644), 0);
            bool keeps = link ? w.keeps_link_dest : w.keeps_fifo_dest;
            bool written = run_past_fifos(w.what, [&] { return w.write(dir); }, {dest});
            EXPECT_EQ(written, !keeps);
            EXPECT_EQ(read_file(target), "not the launcher's");
            if (!keeps) {
                // a link leads to the file that is read and kept (never to the one written)
                expect_written(w, link && w.keeps_lines ? "not the launcher's" : nullptr);
            } else {
                EXPECT_EQ(fs::symlink_status(dest).type(),
                          link ? fs::file_type::symlink : fs::file_type::fifo);
                EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file(w.temp))));
            }
            fs::remove(dest);
        }
    }
}
