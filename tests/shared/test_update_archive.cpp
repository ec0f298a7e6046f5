// The downloaded archive's check: what is sound, what is damaged (downloaded again) and what
// is refused (said once, with the entry and the reason), on every system.
#include "test_util.h"
#include "update.h"
#include "zip_maker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const TOP = "velmora-ravere-stable/";

// A small project as git archives it: top folder, a script marked executable, a folder.
std::vector<zip_item> project(std::vector<zip_item> extra = {}) {
    std::vector<zip_item> items = {
        zip_dir(TOP),
        zip_file(std::string(TOP) + "BUILD.sh", "echo build\n", 0100755),
        zip_dir(std::string(TOP) + "docs/"),
        zip_file(std::string(TOP) + "docs/README.md", "read me\n"),
        zip_dir(std::string(TOP) + "src/"),
        zip_file(std::string(TOP) + "src/a.c", std::string(5000, 'a')),
    };
    items.insert(items.end(), extra.begin(), extra.end());
    return items;
}

std::string in_top(const char *rel) {
    return std::string(TOP) + rel;
}

class ArchiveCheck : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path = dir.file("download.zip");
    update_archive_report report;

    int check(const std::string &bytes) {
        write_file(path, bytes);
        return update_archive_check(path.c_str(), &report);
    }
};

TEST_F(ArchiveCheck, SoundArchivesAndTheirLinks) {
    zip_item typeless = zip_file(in_top("no-type-bits.txt"), "python's zipfile", 0600);
    zip_item dos = zip_file(in_top("from-dos.txt"), "dos");
    dos.host = 0;
    dos.mode = 0;
    zip_item dos_dir = zip_dir(in_top("dos-folder/"));
    dos_dir.host = 0;
    struct {
        const char *what;
        std::vector<zip_item> extra;
        std::vector<std::pair<std::string, std::string>> links; // name, where it leads
    } cases[] = {
        {"files and folders only", {}, {}},
        {"an in-tree link at the top",
         {zip_link(in_top("README.md"), "docs/README.md")},
         {{in_top("README.md"), in_top("docs/README.md")}}},
        {"a link in a subfolder that climbs within the tree",
         {zip_link(in_top("docs/code"), "../src/a.c")},
         {{in_top("docs/code"), in_top("src/a.c")}}},
        {"a link to a folder", {zip_link(in_top("lib"), "src")}, {{in_top("lib"), in_top("src")}}},
        {"a link to the top folder itself",
         {zip_link(in_top("docs/up"), "..")},
         {{in_top("docs/up"), "velmora-ravere-stable"}}},
        {"a link to a link",
         {zip_link(in_top("a"), "src"), zip_link(in_top("b"), "a")},
         {{in_top("a"), in_top("src")}, {in_top("b"), in_top("a")}}},
        {"an entry without type bits", {typeless}, {}},
        {"entries made on MS-DOS", {dos, dos_dir}, {}},
        {"a stored entry", {zip_file(in_top("stored.bin"), "kept as is", 0100644, false)}, {}},
        {"an empty file", {zip_file(in_top("empty"), "")}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(zip_make(project(c.extra), "0123456789abcdef")), ARCHIVE_SOUND)
            << report.entry << " " << (report.why_key ? report.why_key : "");
        ASSERT_EQ(report.links.size(), c.links.size());
        for (size_t i = 0; i < c.links.size(); ++i) {
            EXPECT_EQ(report.links[i].name, c.links[i].first);
            EXPECT_EQ(report.links[i].resolved, c.links[i].second);
        }
    }
}

TEST_F(ArchiveCheck, RefusedForWhatTheyHoldWithTheEntryAndTheReason) {
    zip_item lying = zip_file(in_top("bomb.bin"), std::string(1 << 20, '\0'));
    lying.listed = 1024;
    zip_item disagree = zip_file(in_top("a-name"), "x");
    disagree.local_name = in_top("another-name");
    zip_item locked = zip_file(in_top("locked"), "x");
    locked.locked = true;
    zip_item bzip2 = zip_file(in_top("bzip2"), "x");
    bzip2.method = 12;
    zip_item huge_a = zip_file(in_top("a.bin"), "");
    huge_a.listed = 0x50000000;
    zip_item huge_b = huge_a, huge_c = huge_a;
    huge_b.name = in_top("b.bin");
    huge_c.name = in_top("c.bin");
    struct {
        const char *what;
        std::vector<zip_item> extra;
        std::string entry;
        const char *key;
        std::string detail;
    } cases[] = {
        {"an absolute link",
         {zip_link(in_top("passwd"), "/etc/passwd")},
         in_top("passwd"),
         "arc_link_out",
         "/etc/passwd"},
        {"a link that climbs out",
         {zip_link(in_top("docs/out"), "../../outside")},
         in_top("docs/out"),
         "arc_link_out",
         "../../outside"},
        {"a link that climbs out and back in",
         {zip_link(in_top("round"), "../velmora-ravere-stable/src")},
         in_top("round"),
         "arc_link_out",
         "../velmora-ravere-stable/src"},
        {"a link that climbs with backslashes",
         {zip_link(in_top("back"), "..\\..\\outside")},
         in_top("back"),
         "arc_link_out",
         "..\\..\\outside"},
        {"a link with a drive",
         {zip_link(in_top("drive"), "C:/Windows")},
         in_top("drive"),
         "arc_link_out",
         "C:/Windows"},
        {"an empty link", {zip_link(in_top("empty"), "")}, in_top("empty"), "arc_link_out", ""},
        {"a link whose way passes another link",
         {zip_link(in_top("lib"), "src"), zip_link(in_top("code"), "lib/a.c")},
         in_top("code"),
         "arc_link_chain",
         "lib/a.c"},
        {"an entry written through a link",
         {zip_link(in_top("lib"), "src"), zip_file(in_top("lib/evil"), "x")},
         in_top("lib/evil"),
         "arc_under_link",
         ""},
        {"a character device",
         {zip_file(in_top("null"), "", 020644)},
         in_top("null"),
         "arc_special",
         ""},
        {"a block device",
         {zip_file(in_top("disk"), "", 060644)},
         in_top("disk"),
         "arc_special",
         ""},
        {"a FIFO", {zip_file(in_top("fifo"), "", 010644)}, in_top("fifo"), "arc_special", ""},
        {"a socket",
         {zip_file(in_top("socket"), "", 0140644)},
         in_top("socket"),
         "arc_special",
         ""},
        {"a name that climbs",
         {zip_file(in_top("../../evil"), "x")},
         in_top("../../evil"),
         "arc_name",
         ""},
        {"an absolute name", {zip_file("/tmp/evil", "x")}, "/tmp/evil", "arc_name", ""},
        {"a name that climbs with backslashes",
         {zip_file(in_top("..\\..\\evil"), "x")},
         in_top("..\\..\\evil"),
         "arc_name",
         ""},
        {"a name with a drive", {zip_file("C:/evil", "x")}, "C:/evil", "arc_name", ""},
        {"an entry that holds more than it lists", {lying}, in_top("bomb.bin"), "arc_lies", ""},
        {"entries listed as more than 2 GB in all",
         {huge_a, huge_b, huge_c},
         in_top("b.bin"),
         "arc_too_big",
         ""},
        {"headers that name an entry differently", {disagree}, in_top("a-name"), "arc_headers", ""},
        {"an encrypted entry", {locked}, in_top("locked"), "arc_method", ""},
        {"a method the check doesn't know", {bzip2}, in_top("bzip2"), "arc_method", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(zip_make(project(c.extra))), ARCHIVE_REFUSED);
        EXPECT_EQ(report.entry, c.entry);
        EXPECT_STREQ(report.why_key ? report.why_key : "(none)", c.key);
        EXPECT_EQ(report.detail, c.detail);
    }
}

TEST_F(ArchiveCheck, DamagedDownloads) {
    std::string whole = zip_make(project({zip_file(in_top("noise.bin"), std::string(20000, 'n'))}));
    zip_item bad_crc = zip_file(in_top("bad-crc"), "some text");
    bad_crc.crc = 1234;
    zip_item short_entry = zip_file(in_top("short"), "twelve bytes");
    short_entry.listed = 100;
    std::string flipped = whole;
    flipped[flipped.find("noise.bin") + 11] ^= 0x55; // inside the entry's deflated data
    struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"an HTML page", "<!DOCTYPE html><html><body>Not Found</body></html>\n"},
        {"an empty file", ""},
        {"PK and nothing of a zip", "PK but not really a zip archive at all"},
        {"a zip without entries", zip_make({})},
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"cut before its last byte", whole.substr(0, whole.size() - 1)},
        {"bytes after its end", whole + "trailing"},
        {"a wrong checksum", zip_make(project({bad_crc}))},
        {"less data than listed", zip_make(project({short_entry}))},
        {"a byte changed in deflated data", flipped},
        {"data before the first entry", "garbage" + whole},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(c.bytes), ARCHIVE_DAMAGED);
        EXPECT_EQ(report.why_key, nullptr);
    }
}

// A damaged archive goes and is downloaded again even when it also holds what would be
// refused: only a whole one is judged by what it holds.
TEST_F(ArchiveCheck, DamageOutranksARefusal) {
    zip_item bad_crc = zip_file(in_top("bad-crc"), "some text");
    bad_crc.crc = 99;
    EXPECT_EQ(check(zip_make(project({zip_link(in_top("out"), "/etc"), bad_crc}))),
              ARCHIVE_DAMAGED);
}

TEST_F(ArchiveCheck, AMissingFileIsUnreadableNotDamaged) {
    EXPECT_EQ(update_archive_check(dir.file("none.zip").c_str(), &report), ARCHIVE_UNREADABLE);
}

TEST_F(ArchiveCheck, TheRefusalIsWordedWithTheEntry) {
    update_set_texts(nullptr);
    check(zip_make(project({zip_link(in_top("passwd"), "/etc/passwd")})));
    EXPECT_EQ(update_archive_why(report),
              in_top("passwd") + ": a link that leads out of the project (to /etc/passwd)");
    check(zip_make(project({zip_file(in_top("null"), "", 020644)})));
    EXPECT_EQ(update_archive_why(report), in_top("null") + ": a device, a pipe or a socket");
}

// Where links can't be made, each becomes a small file holding its target, and the unpacker
// is told to leave the links out, its wildcards escaped.
TEST_F(ArchiveCheck, LinksAsFilesHoldingTheirTargets) {
    ASSERT_EQ(check(zip_make(project({zip_link(in_top("README.md"), "docs/README.md"),
                                      zip_link(in_top("docs/odd[1]"), "../src")}))),
              ARCHIVE_SOUND);
    std::string links = dir.file("links"), list = dir.file("links.txt");
    // a file left by an earlier update is gone afterwards
    fs::create_directories(fs::path(links) / "old");
    write_file((fs::path(links) / "old/stale").string(), "stale");
    ASSERT_EQ(update_archive_link_files(report, links.c_str(), list.c_str()), 1);
    EXPECT_EQ(read_file((fs::path(links) / TOP / "README.md").string()), "docs/README.md");
    EXPECT_EQ(read_file((fs::path(links) / TOP / "docs/odd[1]").string()), "../src");
    EXPECT_FALSE(fs::exists(fs::path(links) / "old"));
    EXPECT_EQ(read_file(list), in_top("README.md") + "\n" + in_top("docs/odd\\[1]") + "\n");

    ASSERT_EQ(check(zip_make(project())), ARCHIVE_SOUND);
    ASSERT_EQ(update_archive_link_files(report, links.c_str(), list.c_str()), 1);
    EXPECT_EQ(read_file(list), "");
    EXPECT_TRUE(fs::is_empty(links));
}

} // namespace
