/*
 * Checks the reading and changing of `key = value` settings text, first in memory and then on
 * disk. The small get and set helpers turn the results of ini_get and ini_set into strings that
 * tables of cases can compare. The file tests share a fixture with a folder of its own, where
 * ini_load, ini_save and settings_update meet missing, empty, oversized and unreadable files. They
 * hold to one rule throughout: when an update fails, the file already there keeps its bytes.
 */
#include "core/ini.h"
#include "test_util.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

// The '#' fill makes a call that reports success without writing show up as a run of '#', and the
// NUL in the last byte keeps that run readable. `<absent>` tells a missing key from an empty
// value. `cap` must not exceed the 256 bytes of the buffer.
static std::string get(const char *text, const char *key, size_t cap = 64) {
    char buf[256];
    std::memset(buf, '#', sizeof buf);
    buf[sizeof buf - 1] = 0;
    if (!ini_get(text, key, buf, cap)) return "<absent>";
    return buf;
}

// ini_text owns the new text and frees it on return, after the result has been copied into the
// string.
static std::string set(const char *text, const char *key, const char *value) {
    ini_text out(ini_set(text, key, value));
    return out ? out.get() : "<null>";
}

// Keys match whole and case-sensitively, and blanks around the value and the carriage return are
// dropped. The last line with an `=` wins: a bare `volume` after `volume = 10` leaves 10 in force.
TEST(IniGet, LineRules) {
    struct {
        const char *text, *key, *want;
    } cases[] = {
        {"  mode\t=  classic  \r\n", "mode", "classic"},
        {"mode =", "mode", ""},
        {"mode =   \r\n", "mode", ""},
        {"modern = 1\nmode_x = 2\n", "mode", "<absent>"},
        {"mode\n", "mode", "<absent>"},
        {"Mode = classic\n", "mode", "<absent>"},
        {"volume = 10\nvolume = 20\n", "volume", "20"},
        {"volume = 10\nvolume\n", "volume", "10"},
        {"language = french fr", "language", "french fr"},
        {"# mode = classic\n[mode]\n", "mode", "<absent>"},
        {"x = 1\r\nmode=enhanced\r\n", "mode", "enhanced"},
        {"", "mode", "<absent>"},
        {"mode = a = b\n", "mode", "a = b"},
    };
    for (const auto &c : cases) EXPECT_EQ(get(c.text, c.key), c.want) << c.text;
}

TEST(IniGet, NullTextAndTruncation) {
    char buf[4] = "abc";
    EXPECT_EQ(ini_get(nullptr, "mode", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "abc");
    // The size counts the NUL, so 4 bytes hold three digits; with 1 byte the key is still found
    // and its value is empty.
    EXPECT_EQ(get("size = 123456789\n", "size", 4), "123");
    EXPECT_EQ(get("size = 12\n", "size", 1), "");
}

TEST(IniGet, BinaryBytesAreKeptInValues) {
    const char text[] = "a = \x01\xff\xfe\n\x80\x81 = junk\nb = 2\n";
    EXPECT_EQ(get(text, "a"), "\x01\xff\xfe");
    EXPECT_EQ(get(text, "b"), "2");
}

// The blanks and line ending around the value survive. Of two equal keys the last is changed, the
// one ini_get reads, and a key not found is appended after a newline is added where the text lacks
// one.
TEST(IniSet, ReplacesOnlyTheValue) {
    struct {
        const char *text, *key, *value, *want;
    } cases[] = {
        {"  mode\t=  classic  \r\nx = 1\n", "mode", "enhanced", "  mode\t=  enhanced  \r\nx = 1\n"},
        {"mode =\n", "mode", "classic", "mode =classic\n"},
        {"mode =  \n", "mode", "classic", "mode =  classic\n"},
        {"volume = 10\nvolume = 20\n", "volume", "5", "volume = 10\nvolume = 5\n"},
        {"a = 1", "b", "2", "a = 1\nb = 2\n"},
        {"a = 1\n", "b", "2", "a = 1\nb = 2\n"},
        {"", "b", "2", "b = 2\n"},
        {"modern = 1\n", "mode", "classic", "modern = 1\nmode = classic\n"},
        {"Mode = x\n", "mode", "y", "Mode = x\nmode = y\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(set(c.text, c.key, c.value), c.want) << c.text;
}

TEST(IniSet, LeavesTheInputAlone) {
    const char text[] = "mode = classic\n";
    ini_text out(ini_set(text, "mode", "enhanced"));
    EXPECT_STREQ(text, "mode = classic\n");
    EXPECT_STREQ(out.get(), "mode = enhanced\n");
}

class IniFiles : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path = dir.file("settings.ini");

    // Expects a text on every result, the failures 0 and -1 included, and frees it here; the tests
    // see just a copy.
    int load(std::string *out) {
        char *text = nullptr;
        int rc = ini_load(path.c_str(), &text);
        EXPECT_NE(text, nullptr);
        if (text) *out = text;
        std::free(text);
        return rc;
    }
};

TEST_F(IniFiles, LoadResults) {
    std::string text = "junk";
    EXPECT_EQ(load(&text), 0);
    EXPECT_EQ(text, "");
    write_file(path, "");
    EXPECT_EQ(load(&text), 1);
    EXPECT_EQ(text, "");
    write_file(path, "mode = classic\r\nno newline");
    EXPECT_EQ(load(&text), 1);
    EXPECT_EQ(text, "mode = classic\r\nno newline");
}

TEST_F(IniFiles, SizeLimit) {
    std::string text;
    write_file(path, std::string(INI_MAX_SIZE, 'a'));
    EXPECT_EQ(load(&text), 1);
    EXPECT_EQ(text.size(), static_cast<size_t>(INI_MAX_SIZE));
    write_file(path, std::string(INI_MAX_SIZE + 1, 'a'));
    EXPECT_EQ(load(&text), -1);
    // `text` held INI_MAX_SIZE letters from the load before, so an empty string shows that the
    // refused load handed out an empty text.
    EXPECT_EQ(text, "");
    // Never rewritten: the player's oversized file stays as it was.
    EXPECT_EQ(settings_update(path.c_str(), "mode", "classic"), 0);
    EXPECT_EQ(read_file(path).size(), static_cast<size_t>(INI_MAX_SIZE + 1));
}

TEST_F(IniFiles, UnreadableFileIsNeverOverwritten) {
    write_file(path, "mode = classic\n");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    std::string text;
    if (load(&text) == 1) GTEST_SKIP() << "running with rights that read any file";
    EXPECT_EQ(load(&text), -1);
    EXPECT_EQ(settings_update(path.c_str(), "mode", "enhanced"), 0);
    // The right to read comes back so that the test itself can look at the file.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    EXPECT_EQ(read_file(path), "mode = classic\n");
}

TEST_F(IniFiles, FolderInThePlaceOfTheFileIsUnreadable) {
    // Unlike missing rights, this holds for every user, root included.
    std::filesystem::create_directory(path);
    // A file inside would reveal an update that removed or replaced the folder.
    write_file(path + "/inside", "kept");
    std::string text = "junk";
    EXPECT_EQ(load(&text), -1);
    EXPECT_EQ(settings_update(path.c_str(), "mode", "classic"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(read_file(path + "/inside"), "kept");
}

TEST_F(IniFiles, UpdateCreatesKeepsAndAppends) {
    EXPECT_EQ(settings_update(path.c_str(), "mode", "classic"), 1);
    // A file that did not exist starts with the version line; the hand-written file below gets
    // none added.
    EXPECT_EQ(read_file(path), "settings_version = 5\nmode = classic\n");
    EXPECT_EQ(settings_update(path.c_str(), "mode", "enhanced"), 1);
    EXPECT_EQ(read_file(path), "settings_version = 5\nmode = enhanced\n");
    write_file(path, "# mine\r\n  volume\t=  40  \r\nlast");
    EXPECT_EQ(settings_update(path.c_str(), "volume", "70"), 1);
    EXPECT_EQ(settings_update(path.c_str(), "size", "125"), 1);
    EXPECT_EQ(read_file(path), "# mine\r\n  volume\t=  70  \r\nlast\nsize = 125\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(IniFiles, EmptyFileGetsOnlyTheNewLine) {
    // An empty file loads as 1, not as the 0 of a missing one, so no version line is written.
    write_file(path, "");
    EXPECT_EQ(settings_update(path.c_str(), "mode", "classic"), 1);
    EXPECT_EQ(read_file(path), "mode = classic\n");
}

TEST_F(IniFiles, FailedSaveKeepsTheOldFile) {
    write_file(path, "mode = classic\n");
    // A folder in the way of the temporary file makes the write fail.
    std::filesystem::create_directory(path + ".tmp");
    EXPECT_EQ(settings_update(path.c_str(), "mode", "enhanced"), 0);
    EXPECT_EQ(read_file(path), "mode = classic\n");
}

TEST_F(IniFiles, SaveRefusesOverlongPaths) {
    std::string long_path = dir.file(std::string(1100, 'x'));
    EXPECT_EQ(ini_save(long_path.c_str(), "a = 1\n"), 0);
}

TEST_F(IniFiles, SaveIntoMissingFolderFails) {
    std::string p = dir.file("no/such/folder/settings.ini");
    EXPECT_EQ(ini_save(p.c_str(), "a = 1\n"), 0);
    // The update reports the failed save as its own result, and neither call creates the missing
    // folders.
    EXPECT_EQ(settings_update(p.c_str(), "a", "1"), 0);
}
