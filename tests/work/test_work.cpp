/*
 * Checks the launcher's worker steps against real files: judging a ROM, wording sizes and download
 * progress, scanning the project folder, keeping records of updates and turning the output of
 * scripts into lines for the player. A typical test writes files into a temporary project, calls a
 * step and reads the result from the shared model g_m. The state of a single run, such as its
 * clock, language and share of the bar, travels in g_run. The model, g_run, the language and the
 * working folder belong to the whole process, so WorkFixture sets them up before each of its
 * tests.
 */
#include "core/text.h"
#include "headless_report.h"
#include "platform.h"
#include "test_util.h"
#include "work/work_inner.h"
#include "zip_maker.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

// The run state these tests hand to the steps, as a run hands its own.
static work_run g_run;

// The worker's functions expect the model's lock and a game folder to work in.
class WorkFixture : public ::testing::Test {
  protected:
    TempDir project;
    // The working folder from before the test, which TearDown goes back to.
    std::string home;

    // The worker finds its files relative to the working folder, so each test runs inside the
    // project's game folder, with update, rom and runtime as its neighbours. The pack label is
    // cleared here because TearDown resets nothing of the model but its state. Language 1 is
    // English, in which most expected texts are written; 2 is French and 3 is German.
    void SetUp() override {
        work_model_init();
        ASSERT_EQ(plat_get_cwd(&home), 1);
        std::filesystem::create_directories(project.path() / "game");
        ASSERT_EQ(plat_set_cwd(project.file("game").c_str()), 1);
        std::memset(g_m.pack_label, 0, sizeof g_m.pack_label);
        g_run = work_run{};
        tr_set_language(1);
    }
    void TearDown() override {
        // The temporary folder is left first, so what runs next doesn't start inside a folder that
        // belongs to this test.
        plat_set_cwd(home.c_str());
        std::memset(&g_m.state, 0, sizeof g_m.state);
    }
    std::string game(const std::string &name) { return (project.path() / "game" / name).string(); }
    std::string top(const std::string &name) { return (project.path() / name).string(); }
};

// size_text takes the run because the run's language decides the unit's letters and the decimal
// sign.
static std::string sized(int64_t bytes) {
    char out[24];
    size_text(g_run, bytes, out);
    return out;
}

// The largest DS cartridge holds 512 MiB: a larger file, or a zip that lists a larger entry,
// is no ROM; what can't be judged goes on to the copy and the build, which say what is wrong.
TEST_F(WorkFixture, RomFitsOnlyWhatADsCartridgeHolds) {
    // The limit itself still fits and one byte more doesn't. A zip is judged by the size it lists
    // for its entry. One without a readable directory is let through at 4096 bytes over the limit
    // but refused at 2 MiB over, and its ending may be in capitals.
    const int64_t limit = WORK_ROM_LIMIT;
    struct {
        const char *name;
        int64_t sparse_size; // -1: the zip below; -2: no file at all
        uint32_t zip_listed;
        int fits;
    } cases[] = {
        {"exact.nds", limit, 0, 1},
        {"over.nds", limit + 1, 0, 0},
        {"empty.nds", 0, 0, 1},
        {"exact.zip", -1, static_cast<uint32_t>(limit), 1},
        {"lying.zip", -1, static_cast<uint32_t>(limit) + 1, 0},
        {"past 4 GiB.zip", -1, 0xFFFFFFFF, 0}, // its 64-bit size not given: refused
        {"no directory.zip", limit + 4096, 0, 1},
        {"huge.ZIP", limit + (2 << 20), 0, 0},
        {"missing.nds", -2, 0, 1},
    };
    for (const auto &c : cases) {
        std::string path = top(c.name);
        if (c.sparse_size >= 0) {
            write_file(path, "");
            // Growing an empty file this way writes no data, so on most file systems the 512 MiB
            // cases take next to no disk space or time.
            std::filesystem::resize_file(path, static_cast<uintmax_t>(c.sparse_size));
        } else if (c.sparse_size == -1) {
            // The zip merely claims the size, so a listing of almost 4 GiB needs no such content.
            write_file(path, zip_listing("velmora.nds", c.zip_listed));
        }
        EXPECT_EQ(work_rom_fits(path.c_str()), c.fits) << c.name;
        std::filesystem::remove(path);
    }
}

TEST(RomHeader, CrcIsTheDsHeadersModbusCrc) {
    const unsigned char check[] = "123456789";
    // 123456789 is the customary check input for CRCs, and 4B37 is the known answer for the Modbus
    // kind. With no bytes at all, the starting value FFFF comes back.
    EXPECT_EQ(rom_crc16(check, 9), 0x4B37);
    EXPECT_EQ(rom_crc16(check, 0), 0xFFFF);
}

// The header is read before a byte is copied: what can't be a whole DS ROM is told apart
// (no header, cut short, a zip without one), a zip's first whole .nds is the one taken, and
// what the launcher can't read goes on to the copy and the build.
TEST_F(WorkFixture, RomCheckReadsTheCartridgeHeader) {
    const std::string whole = ds_rom("VELMORA", "AVLP", 4096);
    const std::string other = ds_rom("OTHERGAME", "AOTE", 2048);
    // The samples differ in one thing each: this one has a wrong header checksum, and the cut one
    // has a header that speaks of 8192 bytes where 4096 exist.
    const std::string bad_crc = ds_rom("VELMORA", "AVLP", 4096, "rom", 0, true);
    const std::string cut = ds_rom("VELMORA", "AVLP", 4096, "rom", 8192);
    // This entry names a compression method other than the stored and deflated ones used elsewhere
    // here. Like the locked one, it can't be judged, which is not the same as being refused.
    zip_item odd_method = zip_file("velmora.nds", whole);
    odd_method.method = 12;
    zip_item locked = zip_file("velmora.nds", whole);
    locked.locked = true;
    zip_item streamed = zip_file("velmora.nds", whole);
    streamed.zip64 = true;
    // In "two, first bad.zip" the first entry fails its checksum, so b.nds is taken although c.nds
    // is whole too, and the count still says 3. Where no entry is whole, being cut short outranks
    // being no DS ROM. In a label, an unprintable character turns into a question mark and
    // trailing spaces are dropped.
    struct {
        const char *name;
        std::string bytes;
        int result;
        const char *label, *entry;
        int nds_entries;
    } cases[] = {
        {"whole.nds", whole, ROM_WHOLE, "VELMORA (AVLP)", "", 0},
        {"padded title.NDS", ds_rom("VEL\x01 ", "AV", 600), ROM_WHOLE, "VEL? (AV)", "", 0},
        {"used exactly.nds", ds_rom("VELMORA", "AVLP", 4096, "rom", 4096), ROM_WHOLE,
         "VELMORA (AVLP)", "", 0},
        {"wrong crc.nds", bad_crc, ROM_NOT_DS, "", "", 0},
        {"text.nds", "just some text, not a cartridge", ROM_NOT_DS, "", "", 0},
        {"empty.nds", "", ROM_NOT_DS, "", "", 0},
        {"cut short.nds", cut, ROM_CUT_SHORT, "", "", 0},
        {"header only.nds", whole.substr(0, 0x160), ROM_CUT_SHORT, "", "", 0},
        {"deflated.zip", zip_make({zip_file("read-me.txt", "hi"), zip_file("velmora.nds", whole)}),
         ROM_WHOLE, "VELMORA (AVLP)", "velmora.nds", 1},
        {"stored.zip", zip_make({zip_file("Velmora.NDS", whole, 0100644, false)}), ROM_WHOLE,
         "VELMORA (AVLP)", "Velmora.NDS", 1},
        {"no rom.zip", zip_make({zip_file("read-me.txt", "hi"), zip_dir("roms.nds/")}),
         ROM_ZIP_NO_NDS, "", "", 0},
        {"two, first bad.zip",
         zip_make({zip_file("a.nds", bad_crc), zip_file("b.nds", other), zip_file("c.nds", whole)}),
         ROM_WHOLE, "OTHERGAME (AOTE)", "b.nds", 3},
        {"two whole.zip", zip_make({zip_file("a.nds", whole), zip_file("b.nds", other)}), ROM_WHOLE,
         "VELMORA (AVLP)", "a.nds", 2},
        {"cut inside.zip", zip_make({zip_file("a.nds", cut), zip_file("b.nds", bad_crc)}),
         ROM_CUT_SHORT, "", "", 2},
        {"no zip.zip", whole, ROM_NOT_DS, "", "", 0},
        {"odd method.zip", zip_make({odd_method}), ROM_UNJUDGED, "", "", 1},
        {"locked.zip", zip_make({locked}), ROM_UNJUDGED, "", "", 1},
        // as zippers that stream write it: the entry found through its zip64 offset
        {"streamed.zip", zip_make({zip_file("read-me.txt", "hi"), streamed}), ROM_WHOLE,
         "VELMORA (AVLP)", "velmora.nds", 1},
        {"bytes after the end.zip", zip_make({zip_file("velmora.nds", whole)}) + "tail", ROM_WHOLE,
         "VELMORA (AVLP)", "velmora.nds", 1},
    };
    for (const auto &c : cases) {
        const std::string path = top(c.name);
        write_file(path, c.bytes);
        rom_check r;
        EXPECT_EQ(work_rom_check(path.c_str(), &r), c.result) << c.name;
        EXPECT_EQ(r.result, c.result) << c.name;
        // The label and the entry's name mean something only for a whole ROM, so other results
        // leave them unchecked.
        if (c.result == ROM_WHOLE) {
            char label[24];
            rom_label(r.header, label, sizeof label);
            EXPECT_STREQ(label, c.label) << c.name;
            EXPECT_STREQ(r.entry, c.entry) << c.name;
        }
        // A 0 in the table means the count isn't compared, not that it must be 0.
        if (c.nds_entries) {
            EXPECT_EQ(r.nds_entries, c.nds_entries) << c.name;
        }
        std::filesystem::remove(path);
    }
    rom_check r;
    // A missing file and a folder with a ROM's ending are both left unjudged, so this check alone
    // turns neither away.
    EXPECT_EQ(work_rom_check(top("missing.nds").c_str(), &r), ROM_UNJUDGED);
    std::filesystem::create_directories(project.path() / "a folder.nds");
    EXPECT_EQ(work_rom_check(top("a folder.nds").c_str(), &r), ROM_UNJUDGED);
}

TEST_F(WorkFixture, SizeText) {
    struct {
        int64_t bytes;
        const char *lang, *text;
    } cases[] = {
        {999999999, "", "999 MB"},
        {1000000000, "", "1.0 GB"},
        {1500000000, "fr", "1,5 Go"},
        {0, "", "0 KB"},
        {512000, "", "512 KB"},
        {12000000, "fr", "12 Mo"},
        {1400000000, "de", "1.4 GB"},
        {-5000000, "", "-5 MB"},
        {20000, "", "20 KB"},
        {20480, "fr", "20 Ko"},
        {1, "", "1 KB"},
        {999999, "", "999 KB"},
        {1000000, "", "1 MB"},
    };
    for (const auto &c : cases) {
        // The language comes from the run's own code here, not from tr_set_language.
        std::snprintf(g_run.lang, sizeof g_run.lang, "%s", c.lang);
        EXPECT_EQ(sized(c.bytes), c.text) << c.bytes;
    }
}

// The time in milliseconds that the run sees; tests move it by hand, so no speed depends on the
// real clock.
static uint64_t g_now;
static uint64_t fake_ticks() {
    return g_now;
}

TEST_F(WorkFixture, DownloadRightText) {
    // dl_right asks the run for the time, which is how the made-up clock gets in.
    g_run.ticks = fake_ticks;
    char out[80];
    g_now = 5000;
    // The first call stores 5000 ms and 0 bytes as the point that later speeds are measured from.
    dl_right(g_run, 0, 250000000, out);
    EXPECT_STREQ(out, "0 MB / 250 MB") << "the first call only takes the reference";
    g_now = 6000;
    dl_right(g_run, 10000000, 250000000, out);
    EXPECT_STREQ(out, "10 MB / 250 MB") << "no speed within 1.5 s";
    g_now = 15000;
    // 50 MB in the 10 seconds since the reference are 5 MB/s, and the 200 MB left take 40 seconds
    // at that speed.
    dl_right(g_run, 50000000, 250000000, out);
    EXPECT_STREQ(out, "50 MB / 250 MB \xC2\xB7 5 MB/s \xC2\xB7 40 s");
    g_now = 25000;
    // The speed is the average since the reference, not since the last call: 60 MB in 20 seconds
    // are 3 MB/s. The remaining 940 MB then need 313 seconds, said as 5 min 13.
    dl_right(g_run, 60000000, 1000000000, out);
    EXPECT_STREQ(out, "60 MB / 1.0 GB \xC2\xB7 3 MB/s \xC2\xB7 5 min 13");
    g_now = 30000;
    // 70 MB in 25 seconds are 2.8 MB/s, and the fraction is cut off.
    dl_right(g_run, 70000000, -1, out);
    EXPECT_STREQ(out, "70 MB \xC2\xB7 2 MB/s") << "no total: no time left";
    // A zero start time means that no reference has been taken, so the next call takes one.
    g_run.dl_t0 = 0;
    g_now = 40000;
    dl_right(g_run, 3000000, 5000000, out);
    g_now = 41000;
    dl_right(g_run, 1000, 5000000, out);
    EXPECT_STREQ(out, "1 KB / 5 MB") << "a count that fell takes a new reference";
    g_now = 43000;
    // Counted from the new reference of 1000 bytes at 41000 ms, 1000000 bytes in 2 seconds are 500
    // KB/s. The 3999000 bytes left take just under 8 seconds, shown as 7.
    dl_right(g_run, 1001000, 5000000, out);
    EXPECT_STREQ(out, "1 MB / 5 MB \xC2\xB7 500 KB/s \xC2\xB7 7 s") << "slow but still timed";
    g_run.dl_t0 = 0;
    dl_right(g_run, 0, 20000, out);
    EXPECT_STREQ(out, "0 KB / 20 KB") << "a small download in its own unit";
    g_now = 45000;
    // 12000 bytes in 2 seconds are 6 KB/s, and the 8000 left take 1.3 seconds, cut to 1.
    dl_right(g_run, 12000, 20000, out);
    EXPECT_STREQ(out, "12 KB / 20 KB \xC2\xB7 6 KB/s \xC2\xB7 1 s");
}

TEST_F(WorkFixture, OnDownloadFraction) {
    g_run.dl_t0 = 0;
    on_dl(g_run, 25, 100);
    EXPECT_FLOAT_EQ(g_m.download.frac, 0.25f);
    // A total of -1 means unknown, and the bar then stands at half.
    on_dl(g_run, 25, -1);
    EXPECT_FLOAT_EQ(g_m.download.frac, 0.5f);
}

// The name must follow "#define " after exactly one space, and the value must be closed by a quote
// on its own line. A matching line without that quote ends the search with no result, even if a
// good line follows; a line with two spaces doesn't match, so the search goes on past it. The
// result is cut to 31 characters to fit the 32 bytes.
TEST_F(WorkFixture, LocalVersion) {
    std::filesystem::create_directories(project.path() / "runtime");
    std::string path = top("runtime/version.h");
    struct {
        const char *file, *version;
    } cases[] = {
        {"#pragma once\n#define VLMR_VERSION \"v3.2\"\n", "v3.2"},
        {"#define VLMR_VERSION \"v3.2-nightly7\"", "v3.2-nightly7"},
        {"#define VLMR_VERSION \"v1234567890123456789012345678901234567890\"\n",
         "v123456789012345678901234567890"},
        {"#define VLMR_VERSION \"v3.2\n#define VLMR_VERSION \"v4\"\n", ""},
        {"#define VLMR_VERSION v3.2\n", ""},
        {"// nothing here\n", ""},
        {"#define  VLMR_VERSION \"v3\"\n#define VLMR_VERSION \"v5\"\n", "v5"},
    };
    char out[32];
    for (const auto &c : cases) {
        write_file(path, c.file);
        // Junk goes in first, so a search that finds nothing must be seen to empty the text.
        std::strcpy(out, "junk");
        local_version(out);
        EXPECT_STREQ(out, c.version) << c.file;
    }
    std::filesystem::remove(path);
    local_version(out);
    EXPECT_STREQ(out, "");
}

// The first scan sees just the game's program, which isn't yet a built game: data/vlmr.nds has to
// be there too. Without a settings file, the enhanced mode counts as chosen. The second scan finds
// everything in place and must change each of those answers.
TEST_F(WorkFixture, ScanLocal) {
    write_file(game(plat_conv().game_exe), "game");
    scan_local();
    EXPECT_EQ(g_m.state.updates_supported, 1);
    EXPECT_EQ(g_m.state.game_built, 0);
    EXPECT_EQ(g_m.state.rom_needed, 1);
    EXPECT_EQ(g_m.state.enhanced, 1);
    std::filesystem::create_directories(project.path() / "game/data");
    write_file(game("data/vlmr.nds"), "rom");
    std::filesystem::create_directories(project.path() / "game/textures/hd-pack");
    write_file(game("textures/hd-pack/hd-pack.txt"), "hd-pack 3\n");
    std::filesystem::create_directories(project.path() / "update");
    write_file(top("update/download.zip"), "PK");
    write_file(game("settings.ini"), "mode = classic\nupdate_check = 0\n");
    // Both are set by hand and must outlast the scan, which may refresh its own fields but not
    // clear the whole state.
    g_m.state.online = 1;
    g_m.state.fetch_failed = 1;
    scan_local();
    EXPECT_EQ(g_m.state.game_built, 1);
    EXPECT_EQ(g_m.state.rom_needed, 0);
    EXPECT_EQ(g_m.state.pack_installed, 1);
    EXPECT_EQ(g_m.state.update_waiting, 1);
    EXPECT_EQ(g_m.state.enhanced, 0);
    EXPECT_EQ(g_m.state.update_check, 0);
    EXPECT_STREQ(g_m.pack_label, "hd-pack-3");
    EXPECT_EQ(g_m.state.online, 1) << "the scan leaves what it doesn't own";
    EXPECT_EQ(g_m.state.fetch_failed, 1);
    // A marker without a usable number takes the label away, but the pack still counts as
    // installed: the file's presence decides that.
    for (const char *marker : {"hd-pack 0\n", "hd-pack x\n", ""}) {
        write_file(game("textures/hd-pack/hd-pack.txt"), marker);
        scan_local();
        EXPECT_STREQ(g_m.pack_label, "") << marker;
        EXPECT_EQ(g_m.state.pack_installed, 1) << marker;
    }
}

// The refused update's record: read by the scan into the state, said in the player's
// language, forgotten by RETRY; a record that isn't whole counts as none.
TEST_F(WorkFixture, RefusedUpdateRecord) {
    std::filesystem::create_directories(project.path() / "update");
    // The first line is the refused version and the second the reason.
    write_file(top("update/refused.txt"), "v3.3\nvelmora/evil: a device, a pipe or a socket\n");
    scan_local();
    EXPECT_STREQ(g_m.state.refused_version, "v3.3");
    char version[32], why[160], text[200];
    ASSERT_EQ(work_refusal(version, why, sizeof why), 1);
    EXPECT_STREQ(why, "velmora/evil: a device, a pipe or a socket");
    // Only the launcher's words around the reason are translated; the recorded reason stays as it
    // was written.
    tr_set_language(2);
    work_refusal_text(version, why, text, sizeof text);
    EXPECT_STREQ(text, "La mise à jour v3.3 contient quelque chose que le launcher n'installera "
                       "pas : velmora/evil: a device, a pipe or a socket");
    tr_set_language(1);
    // A version without its line end may come from a record that was cut off while being written,
    // so it is ignored.
    for (const char *odd : {"", "v3.3", "v3.3 without a line end"}) {
        write_file(top("update/refused.txt"), odd);
        scan_local();
        EXPECT_STREQ(g_m.state.refused_version, "") << odd;
    }
    write_file(top("update/refused.txt"), "v3.3\nwhy\n");
    work_forget_refusal();
    EXPECT_FALSE(std::filesystem::exists(top("update/refused.txt")));
    scan_local();
    EXPECT_STREQ(g_m.state.refused_version, "");
}

TEST_F(WorkFixture, BuildLinesMapIntoTheStepWindow) {
    char fail[200] = "";
    // The first call gives one part of ten, the window from 0 to 0.1. The second starts there and
    // takes six of nine parts of the remaining 0.9, which makes 0.1 to 0.7.
    install_share(0, 1, 9, &g_run.in_lo, &g_run.in_hi);
    install_share(g_run.in_hi, 6, 3, &g_run.in_lo, &g_run.in_hi);
    // Half of the window is 0.1 + 0.5 * 0.6 = 0.4. The percentage is cut to a whole number, and
    // the float lands a hair below 0.4, hence 39%.
    on_build_line(g_run, "progress 0.5 Putting the game folder together", fail);
    EXPECT_STREQ(g_m.install.text, "Putting the game folder together");
    EXPECT_STREQ(g_m.install.right, "39%");
    EXPECT_NEAR(g_m.install.frac, 0.4f, 1e-5);
    tr_set_language(3);
    // A step the launcher has no translation for is shown in the build's own words.
    on_build_line(g_run, "progress 0.3 Some new step", fail);
    EXPECT_STREQ(g_m.install.text, "Some new step");
    // the HD pack comes next: the build's "Done" is no word for a bar at 70 %
    on_build_line(g_run, "progress 1 Done", fail);
    EXPECT_STREQ(g_m.install.text, "Some new step");
    EXPECT_STREQ(g_m.install.right, "70%");
    // With the window reaching the bar's end, Done is true for the whole run and may be said.
    g_run.in_lo = 0, g_run.in_hi = 1;
    on_build_line(g_run, "progress 1 Done", fail);
    EXPECT_STREQ(g_m.install.text, tr_in("Done", 3)) << "the run's own end";
    on_build_line(g_run, "progress 0.5 x", fail);
    EXPECT_STREQ(g_m.install.right, "50%");
    // The latest failure replaces the one before it, while a line in lower case is no failure line
    // and changes nothing.
    on_build_line(g_run, "BUILD FAILED: first", fail);
    on_build_line(g_run, "BUILD FAILED: second", fail);
    EXPECT_STREQ(fail, "Der Build wurde abgebrochen: second") << "in the launcher's words";
    on_build_line(g_run, "build failed: lower case", fail);
    EXPECT_STREQ(fail, "Der Build wurde abgebrochen: second");
    // Without a reason, the general message for a failed build stands alone.
    on_build_line(g_run, "BUILD FAILED", fail);
    EXPECT_STREQ(fail, tr_in("err_build", 3));
}

// In a window from 0.5 to 1, a fraction of 0.5 lands at 0.75. A failed line keeps its fraction as
// given, and so does the download line, which has no share in the window. Null texts come out
// empty, and long ones are cut to 199 and 79 characters.
TEST_F(WorkFixture, BarWritesOnlyTheInstallLineIntoTheWindow) {
    g_run.in_lo = 0.5f, g_run.in_hi = 1;
    bar(g_run, &g_m.install, "x", "y", 0.5f, LINE_PLAIN);
    EXPECT_FLOAT_EQ(g_m.install.frac, 0.75f);
    bar(g_run, &g_m.install, nullptr, nullptr, 0.5f, LINE_FAILED);
    EXPECT_FLOAT_EQ(g_m.install.frac, 0.5f);
    EXPECT_STREQ(g_m.install.text, "");
    bar(g_run, &g_m.download, std::string(300, 'a').c_str(), std::string(100, 'b').c_str(), 0.5f,
        LINE_PLAIN);
    EXPECT_FLOAT_EQ(g_m.download.frac, 0.5f);
    EXPECT_EQ(std::strlen(g_m.download.text), 199u);
    EXPECT_EQ(std::strlen(g_m.download.right), 79u);
}

TEST_F(WorkFixture, PackStatusFile) {
    pack_status st;
    EXPECT_EQ(read_status(&st), 0);
    // The first line alone is the status, so the failure on the second isn't noticed.
    write_file(game("hd-pack-status.txt"), "install 3 10\nfailed later line\n");
    EXPECT_EQ(read_status(&st), 1);
    EXPECT_EQ(st.kind, PACK_ST_INSTALL);
    // The file may be read while it is still being written, so a keyword without its rest counts
    // as no news.
    write_file(game("hd-pack-status.txt"), "downlo");
    EXPECT_EQ(read_status(&st), 0) << "half a line is skipped";
}

// Only the capital FAILED followed by a reason writes anything; a bare or lower-case one leaves
// the earlier reason in place. A reason is cut at 150 characters, though the buffer has room for
// 159.
TEST_F(WorkFixture, ApplyLines) {
    char reason[160] = "";
    on_apply_line("FAILED the download holds no project", reason);
    EXPECT_STREQ(reason, "the download holds no project");
    on_apply_line("FAILED", reason);
    on_apply_line("failed x", reason);
    EXPECT_STREQ(reason, "the download holds no project");
    on_apply_line(("FAILED " + std::string(200, 'r')).c_str(), reason);
    EXPECT_EQ(std::strlen(reason), 150u);
}

// A Windows script hands over the programs' own lines before its FAILED line: the last that
// says something is the cause, the one before it names what failed, and a reason too long
// for its line keeps the system's words for the cause.
TEST_F(WorkFixture, ApplyLinesWithTheProgramsOwnWords) {
    // In the robocopy case, the lines about waiting and the retry limit and the blank one are
    // passed over. The system's sentence becomes the cause, and the line before it follows in
    // brackets until the 150 characters are used up. In the bsdtar case, the closing line is
    // passed over in the same way.
    struct {
        const char *what;
        std::vector<std::string> lines;
        const char *reason;
    } cases[] = {
        {"robocopy's retries",
         {"CAUSE 2027/01/02 10:00:00 ERROR 32 (0x00000020) Copying File C:\\p\\docs\\guide.txt",
          "CAUSE The process cannot access the file because it is being used by another process.",
          "CAUSE Waiting 1 seconds... Retrying...", "CAUSE ERROR: RETRY LIMIT EXCEEDED.", "CAUSE  ",
          "FAILED robocopy: keeping a copy of the current version"},
         "robocopy: keeping a copy of the current version: The process cannot access the file "
         "because it is being used by another process. (2027/01/02 10:00:00"},
        {"bsdtar's closing line",
         {"CAUSE tar.exe: velmora/a.txt: Can't create 'velmora/a.txt': No space left",
          "CAUSE tar.exe: Error exit delayed from previous errors.", "FAILED tar"},
         "tar: tar.exe: velmora/a.txt: Can't create 'velmora/a.txt': No space left"},
        {"no words of its own",
         {"FAILED the download holds no project"},
         "the download holds no project"},
        {"a long name cut after its cause",
         {"FAILED tar: velmora/" + std::string(180, 'n') + ": File name too long"},
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        char reason[160] = "";
        // Causes are remembered between calls, outside of reason, so each case has to start
        // without those of the last.
        work_apply_reset_cause();
        for (const std::string &line : c.lines) on_apply_line(line.c_str(), reason);
        if (c.reason)
            EXPECT_STREQ(reason, c.reason);
        else
            EXPECT_EQ(std::string(reason).rfind("File name too long: tar: velmora/nnn", 0), 0u)
                << reason;
        EXPECT_LE(std::strlen(reason), 150u);
    }
    // causes belong to the failure they came before
    char reason[160] = "";
    on_apply_line("CAUSE an old word", reason);
    work_apply_reset_cause();
    on_apply_line("FAILED alone", reason);
    EXPECT_STREQ(reason, "alone");
}

// The copy in update/previous is offered to go back to only when whole: its marker says so, or
// its update finished (no archive left); one cut short while its update waits is not.
TEST_F(WorkFixture, BackupVersionOnlyOfAWholeCopy) {
    namespace fs = std::filesystem;
    fs::create_directories(project.path() / "update/previous/runtime");
    write_file(top("update/previous/runtime/version.h"), "#define VLMR_VERSION \"v3.2\"\n");
    // The build script's name depends on the platform, so it is asked for instead of written out.
    const std::string build = std::string("update/previous/") + plat_conv().build_script;
    struct {
        const char *name;
        bool marker, build_script, archive;
        const char *version;
    } cases[] = {
        {"marker", true, false, true, "v3.2"},
        {"finished update", false, true, false, "v3.2"},
        {"cut short, its update waiting", false, true, true, ""},
        {"no build script, no marker", false, false, false, ""},
    };
    for (const auto &c : cases) {
        // Removing a file that isn't there is no error, so each case starts from the same bare
        // copy, whatever the one before it wrote.
        fs::remove(top("update/previous/backup-whole.txt"));
        fs::remove(top(build));
        fs::remove(top("update/download.zip"));
        if (c.marker) write_file(top("update/previous/backup-whole.txt"), "whole\n");
        if (c.build_script) write_file(top(build), "build\n");
        if (c.archive) write_file(top("update/download.zip"), "PK");
        scan_local();
        EXPECT_STREQ(g_m.state.backup_version, c.version) << c.name;
    }
    // Even a copy marked as whole isn't offered once its version can't be read.
    fs::remove(top("update/previous/runtime/version.h"));
    write_file(top("update/previous/backup-whole.txt"), "whole\n");
    scan_local();
    EXPECT_STREQ(g_m.state.backup_version, "") << "a copy without a version is none to offer";
}

// What the scan takes from the update folder's records and the rom folder.
TEST_F(WorkFixture, SkipKeptVersionAndRomCopy) {
    namespace fs = std::filesystem;
    fs::create_directories(project.path() / "update");
    fs::create_directories(project.path() / "rom");
    scan_local();
    EXPECT_STREQ(g_m.state.skipped_version, "");
    EXPECT_EQ(g_m.state.rom_in, 0);
    // The version is the first line without its \r\n; what follows is ignored.
    write_file(top("update/skipped.txt"), "v3.3\r\nwhatever follows\n");
    // A zip in the rom folder counts as a ROM that is already in.
    write_file(top("rom/vlm-rom.zip"), "PK");
    scan_local();
    EXPECT_STREQ(g_m.state.skipped_version, "v3.3");
    EXPECT_EQ(g_m.state.rom_in, 1);
    char kept[32];
    work_kept_version(kept);
    EXPECT_STREQ(kept, "") << "no record";
    // The note goes into update/download.txt, where work_kept_version finds it again.
    work_note_download("v3.4");
    EXPECT_EQ(read_file(top("update/download.txt")), "v3.4\n");
    work_kept_version(kept);
    EXPECT_STREQ(kept, "v3.4");
}

// A refusal for what failed here twice says so, not that the update holds something bad.
TEST_F(WorkFixture, RefusalOfWhatFailedHere) {
    std::filesystem::create_directories(project.path() / "update");
    char text[200];
    // The third line, "here", marks a failure of this machine and chooses the milder wording; the
    // record further down lacks it and gets the other.
    write_file(top("update/refused.txt"), "v3.3\nunzip: write error (disk full?)\nhere\n");
    work_refusal_line(text, sizeof text);
    EXPECT_STREQ(text, "The update v3.3 couldn't be put in place here (unzip: write error (disk "
                       "full?)): it is set aside until a newer version or RETRY");
    write_file(top("update/refused.txt"), "v3.3\nthe download holds no project\n");
    work_refusal_line(text, sizeof text);
    EXPECT_STREQ(text, "The update v3.3 holds something the launcher won't install: the download "
                       "holds no project");
}

// A line already shown is said again in the language the player switches to, as far as the
// launcher made its words; a line something else wrote since stays as it is.
TEST_F(WorkFixture, LinesFollowTheLanguageSwitch) {
    g_run.in_lo = 0, g_run.in_hi = 1;
    char fail[200] = "";
    on_build_line(g_run, "progress 0.5 Putting the game folder together", fail);
    {
        // line_say writes into the shared model and is therefore called under the lock, which the
        // block gives back before the language changes.
        work_lock lock;
        line_say(&g_m.download, "err_rom_copy", "No space left on device, error 28", nullptr, 0, "",
                 0, LINE_FAILED);
    }
    tr_set_language(2);
    // Both calls are needed: the first chooses the language for translations, the second says the
    // shown lines again in it. The system's own error text inside the brackets stays untranslated.
    work_news_language("fr");
    EXPECT_STREQ(g_m.install.text, "Assemblage du dossier du jeu");
    EXPECT_STREQ(g_m.install.right, "50%");
    EXPECT_STREQ(g_m.download.text, "Votre ROM n'a pas pu \xC3\xAAtre copi\xC3\xA9"
                                    "e (No space left on device, error 28)");
    // Going from French straight to German works because a line is made again from what it was
    // first said with, not from the text on show.
    tr_set_language(3);
    work_news_language("de");
    EXPECT_STREQ(g_m.install.text, "Spielordner wird zusammengestellt") << "again and again";
    // written over by other means: left as it is
    std::snprintf(g_m.install.text, sizeof g_m.install.text, "%s", "something else");
    tr_set_language(1);
    work_news_language("");
    EXPECT_STREQ(g_m.install.text, "something else");
    EXPECT_STREQ(g_m.download.text,
                 "Your ROM couldn't be copied (No space left on device, error 28)");
}
