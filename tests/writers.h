// Every writer that replaces its file through a temporary name, in one table, and a folder
// for them to write in: for the tests of what can be left at those names.
#pragma once

#include "controls.h"
#include "core/ini.h"
#include "platform.h"
#include "test_util.h"
#include "ui/ui.h"
#include "update.h"
#include "work/work_inner.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

struct writer {
    const char *what;
    const char *temp;  // its temporary name in the folder
    const char *dest;  // the file it writes there
    const char *start; // how the written file begins
    std::function<bool(const TempDir &)> write;
    // Whatever is at `temp` stays as it was, and the writer takes a fresh name beside it.
    bool temp_beside = false;
    // A FIFO at `dest` stays and the write fails (a file that can't be read is never
    // replaced); the same for a link (only a file is ever replaced).
    bool keeps_fifo_dest = false;
    bool keeps_link_dest = false;
    // The file at `dest` is read first and its lines kept in what is written.
    bool keeps_lines = false;
};

inline void writer_no_progress(int64_t, int64_t, int64_t) {}

inline const writer WRITERS[] = {
    {"ini_save", "settings.ini.tmp", "settings.ini", "mode = classic\n",
     [](const TempDir &dir) {
         return ini_save(dir.file("settings.ini").c_str(), "mode = classic\n") == 1;
     }},
    // A binding away from the defaults: the file always has something new to hold.
    {"controls_save", "controls.ini.tmp", "controls.ini", "# Velmora controls",
     [](const TempDir &) {
         controls_defaults();
         g_ctl_key[0][1] = SDL_SCANCODE_F9;
         return controls_save() == 1;
     },
     false, true, false, true},
    {"write_text", "rollback.tmp", "rollback", "echo back\n",
     [](const TempDir &dir) {
         return write_text(dir.file("rollback").c_str(), "echo back\n") == 1;
     }},
    {"update_download", "download.zip.part", "download.zip", "PK new",
     [](const TempDir &dir) {
         ScopedEnv source("VLMR_UPDATE_SOURCE", dir.file("source"));
         char err[160] = "";
         return update_download("main", dir.file("download.zip").c_str(), writer_no_progress, err,
                                sizeof err) == 1;
     }},
    {"work_copy_file", "vlm-rom.nds.part", "vlm-rom.nds", "the player's ROM",
     [](const TempDir &dir) {
         return work_copy_file(dir.file("source/mine.nds").c_str(),
                               dir.file("vlm-rom.nds").c_str()) == 0;
     }},
    {"ui_write_png", "shot.png.tmp", "shot.png", "\x89PNG",
     [](const TempDir &dir) {
         const unsigned char pixels[2 * 2 * 4] = {255, 0, 0,   255, 0, 255, 0, 255,
                                                  0,   0, 255, 255, 9, 9,   9, 128};
         return ui_write_png(dir.file("shot.png").c_str(), pixels, 2, 2) == 1;
     },
     true, true, true},
};

// A folder with what the writers read, as the working folder (controls.ini lives there).
class Writers : public ::testing::Test {
  protected:
    TempDir dir;
    ScopedCwd cwd{dir.path()};
    ScopedEnv writes_on{"VLMR_NO_SETTINGS", nullptr};

    void SetUp() override {
        std::filesystem::create_directory(dir.path() / "source");
        write_file(dir.file("source/main.zip"), "PK new");
        write_file(dir.file("source/mine.nds"), "the player's ROM");
    }

    // The writer's file is at its name, a file of its own, and nothing is left at the
    // temporary name.
    void expect_written(const writer &w, const char *start = nullptr) {
        namespace fs = std::filesystem;
        // Never read what isn't a file: a FIFO moved there would hold the test.
        bool file = fs::is_regular_file(fs::symlink_status(dir.file(w.dest)));
        EXPECT_TRUE(file);
        std::string text = file ? read_file(dir.file(w.dest)) : "";
        EXPECT_TRUE(text.starts_with(start ? start : w.start)) << text;
        if (!w.temp_beside) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file(w.temp))));
        }
        // nothing of its own is left beside it either
        for (const auto &entry : fs::directory_iterator(dir.path())) {
            std::string name = entry.path().filename().string();
            EXPECT_FALSE(name != w.temp && name.starts_with(w.dest) && name.ends_with(".tmp"))
                << name;
        }
    }
};
