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

// The trailing slash makes this a folder entry's name. Where a link resolves to the top folder
// itself, the report gives the name without the slash.
const char *const TOP = "velmora-ravere-stable/";

// A small project as git archives it: top folder, a script marked executable, a folder.
std::vector<zip_item> project(std::vector<zip_item> extra = {}) {
    // Six entries, and the Zip64 test counts on that number. Modes are octal Unix modes: 0100755
    // is a regular file that may be executed.
    std::vector<zip_item> items = {
        zip_dir(TOP),
        zip_file(std::string(TOP) + "BUILD.sh", "echo build\n", 0100755),
        zip_dir(std::string(TOP) + "docs/"),
        zip_file(std::string(TOP) + "docs/README.md", "read me\n"),
        zip_dir(std::string(TOP) + "src/"),
        zip_file(std::string(TOP) + "src/a.c", std::string(5000, 'a')),
    };
    // Extras go last, so a test's own entries follow the sound ones and report.entries.back() is
    // the last extra.
    items.insert(items.end(), extra.begin(), extra.end());
    return items;
}

std::string in_top(const char *rel) {
    return std::string(TOP) + rel;
}

class ArchiveCheck : public ::testing::Test {
  protected:
    TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // declaration.
    std::string path = dir.file("download.zip");
    update_archive_report report;

    // Writes the bytes as the download and checks them from disk under the name rules of the
    // running system. The one report is reused, so after a call it must describe that call's
    // archive alone.
    int check(const std::string &bytes) {
        write_file(path, bytes);
        return update_archive_check(path.c_str(), &report);
    }
};

TEST_F(ArchiveCheck, SoundArchivesAndTheirLinks) {
    // Mode 0600 has permissions but no type bits; the check must still accept the entry and not
    // count it as a link.
    zip_item typeless = zip_file(in_top("no-type-bits.txt"), "python's zipfile", 0600);
    zip_item dos = zip_file(in_top("from-dos.txt"), "dos");
    dos.host = 0;
    dos.mode = 0;
    zip_item dos_dir = zip_dir(in_top("dos-folder/"));
    dos_dir.host = 0;
    struct {
        const char *what;
        std::vector<zip_item> extra;
        // Where a link leads is given after the links on the way are followed: b leads to a, a
        // leads to src, so b is reported at src.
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
         {{in_top("a"), in_top("src")}, {in_top("b"), in_top("src")}}},
        {"an entry without type bits", {typeless}, {}},
        {"entries made on MS-DOS", {dos, dos_dir}, {}},
        {"a stored entry", {zip_file(in_top("stored.bin"), "kept as is", 0100644, false)}, {}},
        {"an empty file", {zip_file(in_top("empty"), "")}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(zip_make(project(c.extra), "0123456789abcdef")), ARCHIVE_SOUND)
            << report.entry << " " << (report.why_key ? report.why_key : "");
        // Fatal on a mismatch, since the loop indexes both lists by the same i. The order must
        // match too: links are reported in the order of their entries.
        ASSERT_EQ(report.links.size(), c.links.size());
        for (size_t i = 0; i < c.links.size(); ++i) {
            EXPECT_EQ(report.links[i].name, c.links[i].first);
            EXPECT_EQ(report.links[i].resolved, c.links[i].second);
        }
    }
}

TEST_F(ArchiveCheck, RefusedForWhatTheyHoldWithTheEntryAndTheReason) {
    // One mebibyte of zeros packs into very little, and the entry lists 1024 bytes. The check has
    // to notice that more comes out than is listed.
    zip_item lying = zip_file(in_top("bomb.bin"), std::string(1 << 20, '\0'));
    lying.listed = 1024;
    zip_item disagree = zip_file(in_top("a-name"), "x");
    // A zip names an entry twice, in its local header and in the central directory. The two differ
    // here, and the refusal gives name, not local_name.
    disagree.local_name = in_top("another-name");
    zip_item locked = zip_file(in_top("locked"), "x");
    locked.locked = true;
    zip_item bzip2 = zip_file(in_top("bzip2"), "x");
    bzip2.method = 12;
    zip_item huge_a = zip_file(in_top("a.bin"), "");
    // 0x50000000 is 1,342,177,280 bytes, below 2 GB alone. The second such entry brings the sum to
    // 2,684,354,560, so b.bin is the one named although c.bin follows. The entries hold no data,
    // and less data than listed would otherwise count as damage, so the listed sizes have to be
    // judged before the contents.
    huge_a.listed = 0x50000000;
    zip_item huge_b = huge_a, huge_c = huge_a;
    huge_b.name = in_top("b.bin");
    huge_c.name = in_top("c.bin");
    // A link is refused for the way it takes, not just for where it ends:
    // ../velmora-ravere-stable/src comes back into the tree but leaves it on the way. Backslashes
    // count as separators in targets and names alike.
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
    // Twelve bytes come out where 100 are listed. Too little data is damage, while too much, as in
    // bomb.bin above, is a refusal.
    short_entry.listed = 100;
    std::string flipped = whole;
    // The first match is in the entry's local header, which comes right before its data. The name
    // is 9 bytes long, so offset 11 is the third byte after it, and XOR with a nonzero value is
    // sure to change it.
    flipped[flipped.find("noise.bin") + 11] ^= 0x55; // inside the entry's deflated data
    struct {
        const char *what;
        // The file has to be a zip from its first byte to its last: seven bytes of garbage in
        // front, eight trailing ones behind or one missing at the end are each damage.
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
        // Damage comes as a verdict alone; a reason is kept for refusals.
        EXPECT_EQ(report.why_key, nullptr);
    }
}

// A damaged archive goes and is downloaded again even when it also holds what would be
// refused: only a whole one is judged by what it holds.
TEST_F(ArchiveCheck, DamageOutranksARefusal) {
    zip_item bad_crc = zip_file(in_top("bad-crc"), "some text");
    bad_crc.crc = 99;
    // The link out of the tree stands before the entry with the wrong checksum, so the check can't
    // stop at the first entry it would refuse; it has to go on and find the damage.
    EXPECT_EQ(check(zip_make(project({zip_link(in_top("out"), "/etc"), bad_crc}))),
              ARCHIVE_DAMAGED);
}

TEST_F(ArchiveCheck, AMissingFileIsUnreadableNotDamaged) {
    // Calls the function directly because check() would create the file first. A file that can't
    // be read gets its own verdict, as nothing is known of its contents.
    EXPECT_EQ(update_archive_check(dir.file("none.zip").c_str(), &report), ARCHIVE_UNREADABLE);
}

TEST_F(ArchiveCheck, TheRefusalIsWordedWithTheEntry) {
    update_set_texts(nullptr);
    check(zip_make(project({zip_link(in_top("passwd"), "/etc/passwd")})));
    // The sentence is the entry, a colon and the reason; for a link the report's detail, its
    // target, is added in brackets.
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
    // Works from the report of the check just above, not from the archive, so a check has to come
    // first.
    ASSERT_EQ(update_archive_link_files(report, links.c_str(), list.c_str()), 1);
    // The file's text is the target as stored, not where it resolves: docs/odd[1] holds ../src,
    // though it leads to src in the top folder.
    EXPECT_EQ(read_file((fs::path(links) / TOP / "README.md").string()), "docs/README.md");
    EXPECT_EQ(read_file((fs::path(links) / TOP / "docs/odd[1]").string()), "../src");
    EXPECT_FALSE(fs::exists(fs::path(links) / "old"));
    // One entry a line. The opening bracket is escaped with a backslash, or the unpacker would
    // read [1] as a set of characters and match docs/odd1 instead.
    EXPECT_EQ(read_file(list), in_top("README.md") + "\n" + in_top("docs/odd\\[1]") + "\n");

    // Without links the list is empty, and the folder is cleared of the files made above but
    // stays: fs::is_empty throws when the folder is missing.
    ASSERT_EQ(check(zip_make(project())), ARCHIVE_SOUND);
    ASSERT_EQ(update_archive_link_files(report, links.c_str(), list.c_str()), 1);
    EXPECT_EQ(read_file(list), "");
    EXPECT_TRUE(fs::is_empty(links));
}

// Takes the item by value and returns the changed copy, so it can wrap a zip_link call inside a
// table. Host is the number of the system that made the entry; the mode is left alone.
zip_item made_on(zip_item item, int host) {
    item.host = host;
    return item;
}

// l<from>.. l<to>, each a link to the next, the last one to src.
std::vector<zip_item> link_chain(int links) {
    std::vector<zip_item> chain;
    // With three links, l0 leads to l1, l1 to l2, and l2 to src. Following l0 to its end takes as
    // many steps as there are links.
    for (int i = 0; i < links; ++i)
        chain.push_back(zip_link(in_top(("l" + std::to_string(i)).c_str()),
                                 i + 1 < links ? "l" + std::to_string(i + 1) : "src"));
    return chain;
}

// Links are followed as the system follows them: one part at a time from the link's folder,
// a part that is itself a link of the archive leading on from that link's own target, and a
// link is a link by its mode's type bits whichever system made the entry.
TEST_F(ArchiveCheck, LinksResolvedAsTheSystemResolvesThem) {
    using landing = std::pair<std::string, std::string>;
    std::vector<landing> chain_landings;
    for (int i = 0; i < 40; ++i)
        chain_landings.push_back({in_top(("l" + std::to_string(i)).c_str()), in_top("src")});
    // The text would climb out if it were a target. Host 0 and a mode without link bits make it a
    // plain file, so what it holds doesn't matter.
    zip_item dos_text = made_on(zip_file(in_top("climb.txt"), "../../etc", 0), 0);
    // Shortening targets as text would get some rows wrong. a/b/c/S leads to the top folder, so
    // S/../../../etc leaves the tree at its first "..", though as text it shortens to a/etc. In
    // the other direction, ../lib/../docs from docs goes to the top folder, through lib to src,
    // back up and into docs, and stays inside.
    struct {
        const char *what;
        std::vector<zip_item> extra;
        // When several links are bad, the first in the archive is named: docs/up2 rather than y,
        // which passes through it. Of two links that lead to each other it is a.
        std::string entry; // the refused entry; empty when the archive is sound
        // A ring and too long a chain share arc_link_loop. In a chain of 41, l0 needs 41 steps,
        // one more than allowed, and is refused; l1 would need 40. Linux also gives up after 40.
        const char *key;
        std::string detail;
        std::vector<landing> links = {}; // when sound: each link and where it lands
    } cases[] = {
        {"a link through a link to a folder, inside",
         {zip_link(in_top("lib"), "src"), zip_link(in_top("code"), "lib/a.c")},
         "",
         nullptr,
         "",
         {{in_top("lib"), in_top("src")}, {in_top("code"), in_top("src/a.c")}}},
        {"a link that climbs from a linked folder, inside",
         {zip_link(in_top("lib"), "src"), zip_link(in_top("docs/back"), "../lib/../docs")},
         "",
         nullptr,
         "",
         {{in_top("lib"), in_top("src")}, {in_top("docs/back"), in_top("docs")}}},
        {"a link whose way passes a link to the top folder, and climbs on",
         {zip_link(in_top("a/b/c/S"), "../../.."), zip_link(in_top("a/b/c/L"), "S/../../../etc")},
         in_top("a/b/c/L"),
         "arc_link_out",
         "S/../../../etc"},
        {"a link through a link one folder up from the top folder",
         {zip_link(in_top("docs/up"), ".."), zip_link(in_top("x"), "docs/up/..")},
         in_top("x"),
         "arc_link_out",
         "docs/up/.."},
        {"a link through a link whose own target climbs out",
         {zip_link(in_top("docs/up"), ".."), zip_link(in_top("docs/up2"), "up/../.."),
          zip_link(in_top("y"), "docs/up2/src")},
         in_top("docs/up2"),
         "arc_link_out",
         "up/../.."},
        {"two links that lead to each other",
         {zip_link(in_top("a"), "b"), zip_link(in_top("b"), "a")},
         in_top("a"),
         "arc_link_loop",
         "b"},
        {"a link to itself", {zip_link(in_top("me"), "me")}, in_top("me"), "arc_link_loop", "me"},
        {"a link to a part below itself",
         {zip_link(in_top("deeper"), "deeper/x")},
         in_top("deeper"),
         "arc_link_loop",
         "deeper/x"},
        {"40 links in a row, as many as the system follows", link_chain(40), "", nullptr, "",
         chain_landings},
        {"41 links in a row", link_chain(41), in_top("l0"), "arc_link_loop", "l1"},
        {"a link made on OpenVMS that climbs out",
         {made_on(zip_link(in_top("out"), "../../etc"), 2)},
         in_top("out"),
         "arc_link_out",
         "../../etc"},
        {"a link made on an Atari ST that climbs out",
         {made_on(zip_link(in_top("out"), "../../etc"), 5)},
         in_top("out"),
         "arc_link_out",
         "../../etc"},
        {"a link made on BeOS that climbs out",
         {made_on(zip_link(in_top("out"), "../../etc"), 16)},
         in_top("out"),
         "arc_link_out",
         "../../etc"},
        {"a link made on AtheOS that climbs out",
         {made_on(zip_link(in_top("out"), "../../etc"), 30)},
         in_top("out"),
         "arc_link_out",
         "../../etc"},
        {"a link made on MS-DOS with a Unix mode, climbing out",
         {made_on(zip_link(in_top("out"), "../../etc"), 0)},
         in_top("out"),
         "arc_link_out",
         "../../etc"},
        {"a link made on BeOS, inside",
         {made_on(zip_link(in_top("in"), "src/a.c"), 16)},
         "",
         nullptr,
         "",
         {{in_top("in"), in_top("src/a.c")}}},
        {"a file made on MS-DOS that holds a climbing path", {dos_text}, "", nullptr, "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int verdict = check(zip_make(project(c.extra)));
        if (c.entry.empty()) {
            EXPECT_EQ(verdict, ARCHIVE_SOUND)
                << report.entry << " " << (report.why_key ? report.why_key : "");
            ASSERT_EQ(report.links.size(), c.links.size());
            for (size_t i = 0; i < c.links.size(); ++i) {
                EXPECT_EQ(report.links[i].name, c.links[i].first);
                EXPECT_EQ(report.links[i].resolved, c.links[i].second);
            }
            continue;
        }
        EXPECT_EQ(verdict, ARCHIVE_REFUSED);
        EXPECT_EQ(report.entry, c.entry);
        EXPECT_STREQ(report.why_key ? report.why_key : "(none)", c.key);
        EXPECT_EQ(report.detail, c.detail);
    }
}

// Gives the name rules of either system on whichever one the test runs. The Windows name rules and
// the counting in UTF-16 units follow batch_scripts, and names_ignore_case decides whether case
// matters; the other conventions stay those of the running system.
update_name_rules rules_of(int windows) {
    plat_conventions conv = plat_conv();
    conv.batch_scripts = windows;
    conv.names_ignore_case = windows;
    return update_name_rules_for(conv);
}

// Names are held to what the system they are unpacked on can hold, up front, with the entry
// and why: Linux's rules and Windows' alike, whichever system the test runs on.
TEST_F(ArchiveCheck, NamesTheSystemCantHoldAreRefusedUpFront) {
    // A part holds at most 255, counted in bytes under Linux's rules and in UTF-16 units under
    // Windows'. The accented e is 2 bytes but one unit, the pictograph 4 bytes and two units. So
    // 127 pictographs and a letter make 509 bytes and 255 units: too long for Linux, just short
    // enough for Windows. With 128 pictographs it is 256 units, too long for both.
    const std::string e_acute = "\xC3\xA9", emoji = "\xF0\x9F\x8E\xAE"; // 2 bytes, 4 bytes
    auto times = [](const std::string &s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    enum { BOTH, LINUX, WINDOWS };
    struct {
        const char *what;
        // The order matters for names that differ only in case: the second is refused and the
        // first is given as the detail. For folders the detail is the folder alone, so guide/b.md
        // is refused with Guide as the other name.
        std::vector<std::string> names; // below the top folder; the last is the one refused
        int where;                      // the rules it is refused under
        const char *key;                // null: sound under both
        // For a device, the name as the archive spells it, cut at its first dot: NUL.tar.gz gives
        // NUL, and prn stays in small letters. A control character is given by its code point,
        // such as U+0009 for a tab.
        std::string detail;
    } cases[] = {
        {"a part of 255 bytes", {std::string(255, 'n')}, BOTH, nullptr, ""},
        {"a part of 256 bytes", {std::string(256, 'n')}, BOTH, "arc_name_long", ""},
        {"a folder part of 256 bytes", {std::string(256, 'd') + "/f"}, BOTH, "arc_name_long", ""},
        {"255 two-byte letters: 510 bytes, 255 UTF-16 units",
         {times(e_acute, 255)},
         LINUX,
         "arc_name_long",
         ""},
        {"256 two-byte letters", {times(e_acute, 256)}, BOTH, "arc_name_long", ""},
        {"127 pictographs and a letter: 255 UTF-16 units",
         {times(emoji, 127) + "n"},
         LINUX,
         "arc_name_long",
         ""},
        {"128 pictographs: 256 UTF-16 units", {times(emoji, 128)}, BOTH, "arc_name_long", ""},
        {"a line feed", {"two\nlines"}, BOTH, "arc_name_line", ""},
        {"a carriage return", {"docs/ret\r"}, BOTH, "arc_name_line", ""},
        {"a colon", {"a:b.txt"}, WINDOWS, "arc_name_char", ":"},
        {"a star", {"docs/*.md"}, WINDOWS, "arc_name_char", "*"},
        {"a question mark", {"why?"}, WINDOWS, "arc_name_char", "?"},
        {"a double quote", {"say \"hi\""}, WINDOWS, "arc_name_char", "\""},
        {"a less-than sign", {"a<b"}, WINDOWS, "arc_name_char", "<"},
        {"a greater-than sign", {"a>b/c"}, WINDOWS, "arc_name_char", ">"},
        {"a bar", {"a|b"}, WINDOWS, "arc_name_char", "|"},
        {"a control character", {"bell\x07"}, WINDOWS, "arc_name_char", "U+0007"},
        {"a tab", {"tab\there"}, WINDOWS, "arc_name_char", "U+0009"},
        {"a part ending in a dot", {"notes."}, WINDOWS, "arc_name_end", ""},
        {"a folder ending in a space", {"docs /a.md"}, WINDOWS, "arc_name_end", ""},
        {"a part of dots only", {"..."}, WINDOWS, "arc_name_end", ""},
        {"CON", {"CON"}, WINDOWS, "arc_name_device", "CON"},
        {"prn in small letters", {"prn"}, WINDOWS, "arc_name_device", "prn"},
        {"Aux as a folder", {"Aux/x.c"}, WINDOWS, "arc_name_device", "Aux"},
        {"nul with an extension", {"nul.txt"}, WINDOWS, "arc_name_device", "nul"},
        {"NUL with two extensions", {"NUL.tar.gz"}, WINDOWS, "arc_name_device", "NUL"},
        {"COM1", {"com1"}, WINDOWS, "arc_name_device", "com1"},
        {"LPT9 with an extension", {"LPT9.log"}, WINDOWS, "arc_name_device", "LPT9"},
        {"COM with a superscript one", {"COM\xC2\xB9"}, WINDOWS, "arc_name_device", "COM\xC2\xB9"},
        {"CONOUT$", {"conout$"}, WINDOWS, "arc_name_device", "conout$"},
        {"names that only start like devices",
         {"console", "nullify.txt", "COM10", "COM0", "LPT", "auxiliary/x", "con-fig"},
         BOTH,
         nullptr,
         ""},
        {"two names that differ only in case",
         {"README.md", "readme.md"},
         WINDOWS,
         "arc_name_case",
         in_top("README.md")},
        {"folders that differ only in case",
         {"Guide/a.md", "guide/b.md"},
         WINDOWS,
         "arc_name_case",
         in_top("Guide")},
        {"accented names that differ only in case",
         {"\xC3\x89t\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9.txt"},
         WINDOWS,
         "arc_name_case",
         in_top("\xC3\x89t\xC3\xA9.txt")},
        {"Cyrillic names that differ only in case",
         {"\xD0\x96.txt", "\xD0\xB6.txt"},
         WINDOWS,
         "arc_name_case",
         in_top("\xD0\x96.txt")},
        {"a folder and its files",
         {"docs/guide/", "docs/guide/a.md", "docs/guide/b.md"},
         BOTH,
         nullptr,
         ""},
        {"the same letters in other places", {"ab", "ba", "a/b", "b/a"}, BOTH, nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<zip_item> extra;
        // A name ending in a slash becomes a folder entry, any other a file. No entries are made
        // for the folders in a file's path, so Aux and Guide have to be found as parts of their
        // files' names.
        for (const std::string &name : c.names)
            extra.push_back(name.back() == '/' ? zip_dir(in_top(name.c_str()))
                                               : zip_file(in_top(name.c_str()), "x"));
        std::string bytes = zip_make(project(extra));
        for (int windows : {0, 1}) {
            SCOPED_TRACE(windows ? "Windows' rules" : "Linux's rules");
            write_file(path, bytes);
            // The rules are passed in here. check() would use the running system's and leave the
            // other half of the table untried.
            int verdict = update_archive_check_as(path.c_str(), rules_of(windows), &report);
            // For a colon, where is WINDOWS: with windows 0 neither comparison holds and the
            // archive must be sound, with windows 1 the second holds and it must be refused. A
            // null key means sound under both, whatever where says.
            bool refused = c.key && (c.where == BOTH || c.where == (windows ? WINDOWS : LINUX));
            if (!refused) {
                EXPECT_EQ(verdict, ARCHIVE_SOUND)
                    << report.entry << " " << (report.why_key ? report.why_key : "");
                continue;
            }
            EXPECT_EQ(verdict, ARCHIVE_REFUSED);
            EXPECT_EQ(report.entry, in_top(c.names.back().c_str()));
            EXPECT_STREQ(report.why_key ? report.why_key : "(none)", c.key);
            EXPECT_EQ(report.detail, c.detail);
        }
    }
}

// The system's own choice of rules: Windows' there, Linux's here.
TEST_F(ArchiveCheck, TheSystemsOwnNameRules) {
    update_name_rules rules = update_name_rules_for(plat_conv());
    // The limit is the same number on both systems; utf16_units below says what is counted.
    EXPECT_EQ(rules.part_max, 255u);
    EXPECT_EQ(rules.windows_names, plat_conv().batch_scripts != 0);
    EXPECT_EQ(rules.utf16_units, plat_conv().batch_scripts != 0);
    EXPECT_EQ(rules.ignore_case, plat_conv().names_ignore_case != 0);
    // aux.c is a device name with an extension, which Windows reserves and other systems take as
    // any other file.
    EXPECT_EQ(check(zip_make(project({zip_file(in_top("aux.c"), "x")}))),
              plat_conv().batch_scripts ? ARCHIVE_REFUSED : ARCHIVE_SOUND);
}

// More than 65,535 entries: git ends the archive with zip64 records, which give the count.
// Sizes in zip64 fields are real sizes, held to the limit as all others.
TEST_F(ArchiveCheck, Zip64RecordsAndFields) {
    // The six entries of project() come on top: 70,000 extras give 70,006. The largest archive
    // without zip64 records gets 65,535 less six, as its total has to be exactly 65,535. In a
    // classic record that number is also the mark that sends a reader to the zip64 record, so it
    // must be taken at face value when there is none.
    std::vector<zip_item> many;
    for (int i = 0; i < 70000; ++i)
        many.push_back(zip_file(in_top(("many/" + std::to_string(i) + ".txt").c_str()),
                                std::to_string(i) + "\n", 0100644, false));
    // the most a classic record counts, which git writes without zip64 records
    std::vector<zip_item> most(many.begin(), many.begin() + (65535 - project().size()));
    zip_item wide = zip_file(in_top("wide.bin"), std::string(3000, 'w'));
    wide.zip64 = true;
    zip_item wide_stored = zip_file(in_top("wide.txt"), "stored", 0100644, false);
    wide_stored.zip64 = true;
    zip_item huge = zip_file(in_top("huge.bin"), "");
    huge.zip64 = true;
    huge.listed = 3000000000; // above 2 GB, within the 32-bit fields
    zip_item giant = huge;
    giant.name = in_top("giant.bin");
    // 0x500000000 is 21,474,836,480. Its lower 32 bits are all zero, so a size cut to 32 bits
    // anywhere on the way would read as 0 and pass the limit.
    giant.listed = 0x500000000; // beyond what the 32-bit fields hold
    std::string forced = zip_make(project(), "", {true});
    zip_ending disagreeing;
    disagreeing.zip64 = true;
    // The archive holds six entries and the classic record says 3. A classic count that isn't the
    // mark for zip64 has to agree with the zip64 record, or the archive is damaged.
    disagreeing.classic_count = 3;
    // The file ends with the 20-byte locator and the 22-byte classic end record. In the locator
    // the signature and a disk number take 4 bytes each, so the record's position starts at 8,
    // lowest byte first; flipping its lowest bit points it one byte off.
    std::string cut = forced;
    // the locator's pointer to the record, moved by one byte
    cut[cut.size() - 22 - 20 + 8] ^= 1;
    struct {
        const char *what;
        std::string bytes;
        int verdict;
        // The project's six entries are included, so two extras give 8. Rows that aren't sound
        // hold 0, which isn't compared.
        size_t entries;
        std::string entry; // the refused one
    } cases[] = {
        {"70,000 entries", zip_make(project(many)), ARCHIVE_SOUND, 70006, ""},
        {"65,535 entries without zip64 records", zip_make(project(most)), ARCHIVE_SOUND, 65535, ""},
        {"zip64 records with few entries", forced, ARCHIVE_SOUND, 6, ""},
        {"entries with zip64 fields", zip_make(project({wide, wide_stored})), ARCHIVE_SOUND, 8, ""},
        {"a zip64 field that lists 3 GB", zip_make(project({huge})), ARCHIVE_REFUSED, 0,
         in_top("huge.bin")},
        {"a zip64 field that lists 20 GB", zip_make(project({giant})), ARCHIVE_REFUSED, 0,
         in_top("giant.bin")},
        {"a classic record that disagrees with the zip64 one", zip_make(project(), "", disagreeing),
         ARCHIVE_DAMAGED, 0, ""},
        {"a locator that misses the record", cut, ARCHIVE_DAMAGED, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(c.bytes), c.verdict)
            << report.entry << " " << (report.why_key ? report.why_key : "");
        if (c.verdict == ARCHIVE_REFUSED) {
            EXPECT_EQ(report.entry, c.entry);
            EXPECT_STREQ(report.why_key, "arc_too_big");
        }
        if (c.verdict == ARCHIVE_SOUND) {
            EXPECT_EQ(report.entries.size(), c.entries);
        }
    }
    // what the zip64 fields give is what the check reads
    ASSERT_EQ(check(zip_make(project({wide}))), ARCHIVE_SOUND);
    // wide is the single extra and so the last entry; its size must come out as the 3000 bytes it
    // was made with.
    EXPECT_EQ(report.entries.back().name, in_top("wide.bin"));
    EXPECT_EQ(report.entries.back().size, 3000u);
}

} // namespace
