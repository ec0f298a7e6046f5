// What an earlier run can leave at a writer's temporary name: a stale file, read-only when it
// came from a read-only copy of the folder, or a folder.
#include "writers.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

// A stale file goes, read-only or not, and none of its longer tail stays in the new file.
TEST_F(Writers, AStaleFileAtTheTemporaryNameIsReplaced) {
    for (bool read_only : {false, true}) {
        for (const writer &w : WRITERS) {
            SCOPED_TRACE(std::string(w.what) + (read_only ? ", read-only" : ""));
            std::string temp = dir.file(w.temp);
            write_file(temp, std::string(5000, 'z'));
            if (read_only) fs::permissions(temp, fs::perms::owner_read | fs::perms::group_read);
            EXPECT_TRUE(w.write(dir));
            expect_written(w);
            EXPECT_EQ(read_file(dir.file(w.dest)).find("zzz"), std::string::npos);
            if (w.temp_beside) {
                EXPECT_EQ(read_file(temp), std::string(5000, 'z')) << "never reused";
                fs::permissions(temp, fs::perms::owner_write, fs::perm_options::add);
                fs::remove(temp);
            }
        }
    }
}

// A folder at the name can't be removed: the write fails as it does on an unwritable file
// (a writer that takes a fresh name beside it writes there), and the folder keeps what it holds.
TEST_F(Writers, AFolderAtTheTemporaryNameFailsTheWrite) {
    for (const writer &w : WRITERS) {
        SCOPED_TRACE(w.what);
        fs::create_directory(dir.file(w.temp));
        write_file(dir.file(w.temp) + "/inside", "kept");
        EXPECT_EQ(w.write(dir), w.temp_beside);
        EXPECT_EQ(fs::exists(dir.file(w.dest)), w.temp_beside);
        if (w.temp_beside) expect_written(w);
        EXPECT_EQ(read_file(dir.file(w.temp) + "/inside"), "kept");
        fs::remove_all(dir.file(w.temp));
    }
}
