// A zip's directory read under both rules: an update's archive ends as git ends one, a player's
// zip need only be one unzip reads; the entries carry what the classic or the zip64 fields give.
#include "test_util.h"
#include "zip_maker.h"
#include "zipdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lets a unique_ptr close the file when its scope ends, also when a failed ASSERT returns early. A
// unique_ptr holding null doesn't call it, so a failed fopen needs no check here.
struct file_closer {
    void operator()(FILE *f) const { std::fclose(f); }
};

// One entry of each kind: 3000 equal bytes that get deflated (method 8), and two bytes that the
// last argument, false, leaves stored (method 0). EntriesCarryTheirFields relies on this order and
// on these sizes.
std::vector<zip_item> two_files() {
    return {zip_file("top/a.nds", std::string(3000, 'a')),
            zip_file("top/read me.txt", "hi", 0100644, false)};
}

// The archive with one of its end record's fields (at `at` from the record's start) changed.
std::string with_end_field(std::string zip, size_t at, uint16_t value) {
    // The end record is 22 bytes when the archive has no comment, so `zip` must be made without
    // one; with a comment this would land past the record's start. The value goes in low byte
    // first, as zip fields are stored.
    size_t end = zip.size() - 22;
    zip[end + at] = static_cast<char>(value & 0xff);
    zip[end + at + 1] = static_cast<char>(value >> 8);
    return zip;
}

// The same two files with their sizes and offsets moved to zip64 fields, so a test can expect the
// same entries from both forms.
std::vector<zip_item> streamed() {
    std::vector<zip_item> items = two_files();
    for (zip_item &it : items) it.zip64 = true;
    return items;
}

std::vector<zip_item> past_4_gib() {
    zip_item it = zip_file("top/a.nds", "x", 0100644, false);
    it.listed = 0xffffffff; // all ones, and no zip64 field with the real size
    return {it};
}

} // namespace

TEST(ZipDir, LittleEndianWhateverTheMachine) {
    // The last byte has its top bit set, so a reader that sign-extends a byte or shifts in too
    // narrow a type gives a wrong 64-bit value.
    const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
    EXPECT_EQ(zipdir_le16(bytes), 0x0201);
    EXPECT_EQ(zipdir_le32(bytes), 0x04030201u);
    EXPECT_EQ(zipdir_le64(bytes), 0x8807060504030201ull);
}

TEST(ZipDir, EndAndListUnderBothRules) {
    // The archive comment makes the end record longer than its fixed 22 bytes, so finding it takes
    // more than a look at the last 22 bytes.
    const std::string plain = zip_make(two_files(), "a commit id");
    zip_ending forced;
    forced.zip64 = true;
    zip_ending overcounted;
    // The end record claims three entries while the list holds two.
    overcounted.classic_count = 3;
    // What one rule should make of the bytes: `found` is the result of zipdir_find_end, `listed`
    // that of zipdir_read_list. For the overcounted archive the readable rule gives FOUND, then a
    // failed list that still leaves its 2 entries in the vector.
    struct rule_outcome {
        int found;
        bool listed;
        size_t entries; // read, even when the list is cut
        bool split;
    };
    // Each row goes through both rules. Bytes without an end record are DAMAGED as git, since an
    // archive was expected, but NONE when readable, which tells "no zip at all" from a broken one.
    // The split case writes 1 at offset 4 of the end record, the number of this disk.
    struct {
        const char *name;
        std::string bytes;
        rule_outcome as_git, readable;
    } cases[] = {
        {"as git writes it", plain, {ZIPDIR_FOUND, true, 2, false}, {ZIPDIR_FOUND, true, 2, false}},
        {"bytes after the comment",
         plain + "spliced",
         {ZIPDIR_DAMAGED, false, 0, false},
         {ZIPDIR_FOUND, true, 2, false}},
        {"no end record",
         "just some text that is no zip at all, long enough for a record",
         {ZIPDIR_DAMAGED, false, 0, false},
         {ZIPDIR_NONE, false, 0, false}},
        {"shorter than an end record",
         "PK",
         {ZIPDIR_DAMAGED, false, 0, false},
         {ZIPDIR_NONE, false, 0, false}},
        {"zip64 end records",
         zip_make(two_files(), "", forced),
         {ZIPDIR_FOUND, true, 2, false},
         {ZIPDIR_FOUND, true, 2, false}},
        {"sizes and offsets in zip64 fields",
         zip_make(streamed()),
         {ZIPDIR_FOUND, true, 2, false},
         {ZIPDIR_FOUND, true, 2, false}},
        {"a size past 4 GiB without its zip64 field",
         zip_make(past_4_gib()),
         {ZIPDIR_FOUND, false, 0, false},
         {ZIPDIR_FOUND, true, 1, false}},
        {"the last part of a split archive",
         with_end_field(zip_make(two_files()), 4, 1),
         {ZIPDIR_SPLIT, false, 0, false},
         {ZIPDIR_FOUND, true, 2, true}},
        {"more entries counted than listed",
         zip_make(two_files(), "", overcounted),
         {ZIPDIR_DAMAGED, false, 0, false},
         {ZIPDIR_FOUND, false, 2, false}},
    };
    TempDir dir;
    for (const auto &c : cases) {
        // The cases reuse one name; the file closes at the end of each round, before the next
        // write replaces it.
        const std::string path = dir.file("a.zip");
        write_file(path, c.bytes);
        std::unique_ptr<FILE, file_closer> f(std::fopen(path.c_str(), "rb"));
        ASSERT_TRUE(f);
        for (zipdir_rules rules : {ZIPDIR_AS_GIT, ZIPDIR_READABLE}) {
            const rule_outcome &want = rules == ZIPDIR_AS_GIT ? c.as_git : c.readable;
            const char *shown = rules == ZIPDIR_AS_GIT ? " as git" : " readable";
            zipdir_end end;
            EXPECT_EQ(zipdir_find_end(f.get(), c.bytes.size(), rules, &end), want.found)
                << c.name << shown;
            std::vector<zipdir_entry> entries;
            // The && keeps the list from being read with an `end` that zipdir_find_end didn't
            // report as found.
            bool listed =
                want.found == ZIPDIR_FOUND && zipdir_read_list(f.get(), end, rules, &entries);
            EXPECT_EQ(listed, want.listed) << c.name << shown;
            if (want.found == ZIPDIR_FOUND) {
                EXPECT_EQ(entries.size(), want.entries) << c.name << shown;
                EXPECT_EQ(end.split, want.split) << c.name << shown;
            }
            // zipdir_read does both steps in one call, so it must succeed exactly where finding
            // and listing did.
            std::vector<zipdir_entry> again;
            EXPECT_EQ(zipdir_read(f.get(), c.bytes.size(), rules, &again), want.listed)
                << c.name << shown;
        }
    }
}

// What an entry says of itself, from the classic fields or from its zip64 field alike.
TEST(ZipDir, EntriesCarryTheirFields) {
    TempDir dir;
    for (bool zip64 : {false, true}) {
        const std::string path = dir.file("a.zip");
        write_file(path, zip_make(zip64 ? streamed() : two_files()));
        std::unique_ptr<FILE, file_closer> f(std::fopen(path.c_str(), "rb"));
        ASSERT_TRUE(f);
        std::vector<zipdir_entry> e;
        ASSERT_TRUE(zipdir_read(f.get(), read_file(path).size(), ZIPDIR_AS_GIT, &e)) << zip64;
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0].name, "top/a.nds");
        EXPECT_EQ(e[0].method, 8);
        EXPECT_EQ(e[0].size, 3000u);
        EXPECT_LT(e[0].packed, 3000u);
        EXPECT_EQ(e[0].offset, 0u);
        // The high byte of made_by names the system that made the entry, 3 for Unix; only then do
        // the upper 16 bits of `external` hold a Unix mode, here 0100644.
        EXPECT_EQ(e[0].made_by >> 8, 3) << "made on Unix";
        EXPECT_EQ(e[0].external >> 16, 0100644u);
        EXPECT_EQ(e[1].name, "top/read me.txt");
        EXPECT_EQ(e[1].method, 0);
        EXPECT_EQ(e[1].size, 2u);
        EXPECT_EQ(e[1].packed, 2u);
        // the second entry's local header follows the first's data
        unsigned char local[ZIPDIR_LOCAL_SIZE];
        ASSERT_TRUE(zipdir_read_at(f.get(), e[1].offset, local, sizeof local)) << zip64;
        EXPECT_EQ(zipdir_le32(local), ZIPDIR_LOCAL_SIG) << zip64;
        // The second entry starts after the first's local header and its packed data, so its
        // offset exceeds the packed size alone.
        EXPECT_GT(e[1].offset, e[0].packed);
    }
    const std::string path = dir.file("b.zip");
    write_file(path, zip_make(past_4_gib()));
    std::unique_ptr<FILE, file_closer> f(std::fopen(path.c_str(), "rb"));
    std::vector<zipdir_entry> e;
    ASSERT_TRUE(zipdir_read(f.get(), read_file(path).size(), ZIPDIR_READABLE, &e));
    ASSERT_EQ(e.size(), 1u);
    // The listed size is all ones, which means "see the zip64 field", and there is none. The
    // readable rule reports the largest value rather than 4 GiB - 1, so a check against a size
    // limit refuses the entry.
    EXPECT_EQ(e[0].size, UINT64_MAX) << "no word of how large: larger than anything";
}
