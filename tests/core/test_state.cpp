/*
 * Checks the launcher's decisions on plain records and strings: whether the game can be played,
 * which status to show, whether an update is pending, and how ROM names, settings, pack tool
 * results and progress shares are read. The playability and update tests start from the record
 * ready() builds, change a few fields and compare the answers, so a failure points at those
 * fields. The tests share no state of their own and can run in any order. Tables carry most of the
 * cases, so a new rule usually means a new row.
 */
#include "core/lstate.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

// A built copy, nothing running, nothing to fetch: ready to play.
static lstate ready() {
    // The braces zero the whole record, so whatever isn't set below starts empty or 0: no remote,
    // refused or skipped version, no ROM asked for, no failed fetch. A case that needs one of
    // these must set it itself.
    lstate s = {};
    s.updates_supported = 1;
    s.online = 1;
    s.update_check = 1;
    s.pack_wanted = 1;
    s.game_built = 1;
    s.pack_installed = 1;
    s.enhanced = 1;
    std::strcpy(s.local_version, "v3.2");
    // Skipped, not done: with RUN_DONE here a newer remote version would count as dealt with, and
    // the rows that expect st_updating would fail.
    s.update_run = RUN_SKIPPED;
    s.build_run = RUN_DONE;
    s.pack_run = RUN_DONE;
    return s;
}

TEST(LState, EmptyRecordIsNotBuilt) {
    // With game_built at 0 and no run started, the status is the building one, not a failure.
    lstate s = {};
    EXPECT_EQ(lstate_can_play(&s), 0);
    EXPECT_STREQ(lstate_status_key(&s), "st_building");
}

// Rows that set two conditions pin which one wins. A running build beats a needed ROM, and a
// failed build beats a held update failure. Being offline excuses a missing pack, but online at
// -1, before the first check, doesn't.
TEST(LState, Decisions) {
    struct {
        const char *name;
        // A plain function pointer, so the lambdas below can't capture anything: each one edits
        // just the record it is handed.
        void (*change)(lstate *);
        int can_play;
        const char *status;
    } cases[] = {
        {"ready", [](lstate *) {}, 1, "st_ready"},
        {"offline without pack",
         [](lstate *s) { s->online = 0, s->pack_installed = 0, s->pack_run = RUN_SKIPPED; }, 1,
         "st_offline"},
        {"online without pack", [](lstate *s) { s->pack_installed = 0; }, 0, "st_pack"},
        {"before first check", [](lstate *s) { s->online = -1, s->pack_installed = 0; }, 0,
         "st_pack"},
        {"ready offline", [](lstate *s) { s->online = 0; }, 1, "st_offline"},
        {"fetch failed classic", [](lstate *s) { s->fetch_failed = 1, s->enhanced = 0; }, 1,
         "st_ready"},
        {"fetch failed ravere", [](lstate *s) { s->fetch_failed = 1; }, 0, "st_failed"},
        {"rom needed", [](lstate *s) { s->rom_needed = 1; }, 0, "st_rom"},
        {"rom needed while building",
         [](lstate *s) { s->rom_needed = 1, s->build_run = RUN_RUNNING; }, 0, "st_building"},
        {"update waiting", [](lstate *s) { s->update_waiting = 1; }, 0, "st_building"},
        {"newer version", [](lstate *s) { std::strcpy(s->remote_version, "v3.3"); }, 0,
         "st_updating"},
        {"newer version done",
         [](lstate *s) { std::strcpy(s->remote_version, "v3.3"), s->update_run = RUN_DONE; }, 1,
         "st_ready"},
        {"newer version, checks off",
         [](lstate *s) { std::strcpy(s->remote_version, "v3.3"), s->update_check = 0; }, 1,
         "st_ready"},
        {"newer version refused for what it holds",
         [](lstate *s) {
             // A refusal belongs to one version: the offered v3.3 equals the refused v3.3, so the
             // installed v3.2 stays playable.
             std::strcpy(s->remote_version, "v3.3"), std::strcpy(s->refused_version, "v3.3"),
                 s->update_run = RUN_SKIPPED;
         },
         1, "st_ready"},
        {"a version after the refused one",
         [](lstate *s) {
             // The refusal of v3.3 doesn't carry over to v3.4, so the launcher goes back to
             // updating.
             std::strcpy(s->remote_version, "v3.4"), std::strcpy(s->refused_version, "v3.3");
         },
         0, "st_updating"},
        {"a version taken back",
         [](lstate *s) {
             // The skipped version works like the refused one, through its own field: only an
             // offer with the same name is passed over.
             std::strcpy(s->remote_version, "v3.3"), std::strcpy(s->skipped_version, "v3.3");
         },
         1, "st_ready"},
        {"a version after the one taken back",
         [](lstate *s) {
             std::strcpy(s->remote_version, "v3.4"), std::strcpy(s->skipped_version, "v3.3");
         },
         0, "st_updating"},
        {"update failed here",
         [](lstate *s) {
             // update_held is what makes a failed update playable: the same RUN_FAILED without it
             // gives st_failed further down. It also outweighs update_waiting, which alone gives
             // st_building.
             std::strcpy(s->remote_version, "v3.3"), s->update_run = RUN_FAILED, s->update_held = 1,
                                                     s->update_waiting = 1;
         },
         1, "st_ready"},
        {"update failed here, offline",
         [](lstate *s) { s->online = 0, s->update_run = RUN_FAILED, s->update_held = 1; }, 1,
         "st_offline"},
        {"update failed here, not built",
         [](lstate *s) { s->game_built = 0, s->update_run = RUN_FAILED, s->update_held = 1; }, 0,
         "st_building"},
        {"update failed here, then the build failed",
         [](lstate *s) {
             // Holding excuses the update's failure only. The build failed as well, so the game
             // stays blocked.
             s->update_run = RUN_FAILED, s->update_held = 1, s->build_run = RUN_FAILED;
         },
         0, "st_failed"},
        {"update running", [](lstate *s) { s->update_run = RUN_RUNNING; }, 0, "st_updating"},
        {"update failed", [](lstate *s) { s->update_run = RUN_FAILED; }, 0, "st_failed"},
        {"build failed", [](lstate *s) { s->build_run = RUN_FAILED; }, 0, "st_failed"},
        {"pack running", [](lstate *s) { s->pack_run = RUN_RUNNING; }, 0, "st_pack"},
        {"pack failed", [](lstate *s) { s->pack_run = RUN_FAILED; }, 0, "st_failed"},
        {"pack idle", [](lstate *s) { s->pack_run = RUN_IDLE; }, 1, "st_ready"},
        {"no updates here", [](lstate *s) { s->updates_supported = 0, s->pack_installed = 0; }, 1,
         "st_no_updates_here"},
        {"classic without pack",
         [](lstate *s) { s->enhanced = 0, s->pack_wanted = 0, s->pack_installed = 0; }, 1,
         "st_ready"},
    };
    for (const auto &c : cases) {
        // A fresh record for each row, so that one row's changes can't leak into the next.
        lstate s = ready();
        c.change(&s);
        EXPECT_EQ(lstate_can_play(&s), c.can_play) << c.name;
        EXPECT_STREQ(lstate_status_key(&s), c.status) << c.name;
    }
}

TEST(LState, UpdatePending) {
    lstate s = ready();
    std::strcpy(s.remote_version, "v3.3");
    // A skipped run leaves the newer version pending; only the finished run set next clears it.
    EXPECT_EQ(update_pending(&s), 1);
    s.update_run = RUN_DONE;
    EXPECT_EQ(update_pending(&s), 0);
    s = ready();
    // Differing text isn't enough: a nightly of the installed v3.2 isn't pending for a v3.2 copy.
    std::strcpy(s.remote_version, "v3.2-nightly9");
    EXPECT_EQ(update_pending(&s), 0);
    std::strcpy(s.remote_version, "v3.3");
    // Pointers to members let one loop clear each flag in turn. With v3.3 on offer the record is
    // pending again, so every flag must be able to stop the update alone. The pointer type fits
    // int32_t fields only.
    for (int32_t lstate::*flag :
         {&lstate::updates_supported, &lstate::online, &lstate::update_check}) {
        lstate t = s;
        t.*flag = 0;
        EXPECT_EQ(update_pending(&t), 0);
    }
}

TEST(LState, Branch) {
    EXPECT_STREQ(lstate_branch("v3.2-nightly7"), "main");
    EXPECT_STREQ(lstate_branch("nightly"), "main");
    // The nightly mark is matched by exact case, so this name falls to stable.
    EXPECT_STREQ(lstate_branch("v3.2-Nightly7"), "stable");
    EXPECT_STREQ(lstate_branch("v3.2"), "stable");
    EXPECT_STREQ(lstate_branch(""), "stable");
}

// The last extension decides, in any letter case, and a name must stand before it: a.zip.nds is
// NDS, a.nds.zip is a zip, and .nds alone is neither.
TEST(LState, RomKind) {
    struct {
        const char *path;
        int kind;
    } cases[] = {
        {"game.NDS", ROM_KIND_NDS}, {"x.Zip", ROM_KIND_ZIP},     {"/a/b/vlm.nds", ROM_KIND_NDS},
        {"a.nds", ROM_KIND_NDS},    {"a.zip", ROM_KIND_ZIP},     {".nds", ROM_KIND_NONE},
        {".zip", ROM_KIND_NONE},    {"abc", ROM_KIND_NONE},      {"a.nds.txt", ROM_KIND_NONE},
        {"a.7z", ROM_KIND_NONE},    {"a.zst", ROM_KIND_NONE},    {"a.gz", ROM_KIND_NONE},
        {"", ROM_KIND_NONE},        {nullptr, ROM_KIND_NONE},    {"ands", ROM_KIND_NONE},
        {"a.ndsx", ROM_KIND_NONE},  {"a.zip.nds", ROM_KIND_NDS}, {"a.nds.zip", ROM_KIND_ZIP},
    };
    for (const auto &c : cases) {
        const char *shown = c.path ? c.path : "null";
        EXPECT_EQ(rom_kind(c.path), c.kind) << shown;
        EXPECT_EQ(rom_kind_ok(c.path), c.kind != ROM_KIND_NONE) << shown;
    }
}

// A missing key means 1, but a bad value doesn't: "mode = Enhanced" gives 0 because the case
// differs, and "hd_pack_download = yes" gives 0 while 2 counts as on. Any mode but enhanced also
// drops the pack, even with hd_pack_download = 1.
TEST(LState, Settings) {
    struct {
        const char *ini;
        int enhanced, pack_wanted, update_check;
    } cases[] = {
        {nullptr, 1, 1, 1},
        {"", 1, 1, 1},
        {"mode = classic\nhd_pack_download = 1\n", 0, 0, 1},
        {"mode = Enhanced\n", 0, 0, 1},
        {"mode = enhanced\nhd_pack_download = 0\n", 1, 0, 1},
        {"hd_pack_download = yes\n", 1, 0, 1},
        {"hd_pack_download = 2\nupdate_check = 0\n", 1, 1, 0},
        {"update_check = off\n", 1, 1, 0},
        {"update_check = 1\n", 1, 1, 1},
        {"mode =\n", 0, 0, 1},
    };
    for (const auto &c : cases) {
        lstate s = {};
        // A marker value that the last check of the loop looks for: reading settings into a live
        // record must leave the build state alone.
        s.game_built = 7;
        EXPECT_EQ(lstate_settings(c.ini, &s), c.update_check) << (c.ini ? c.ini : "null");
        EXPECT_EQ(s.enhanced, c.enhanced) << (c.ini ? c.ini : "null");
        EXPECT_EQ(s.pack_wanted, c.pack_wanted) << (c.ini ? c.ini : "null");
        EXPECT_EQ(s.update_check, c.update_check) << (c.ini ? c.ini : "null");
        EXPECT_EQ(s.game_built, 7) << "touches no other field";
    }
}

TEST(LState, PackOutcome) {
    auto status = [](int kind, const char *msg) {
        pack_status st = {};
        st.kind = kind;
        // Copying one byte less than the size leaves the last zero of the cleared struct as the
        // terminator, however long the message is.
        std::strncpy(st.message, msg, sizeof st.message - 1);
        return st;
    };
    pack_status offline = status(PACK_ST_FAILED, "offline: no route");
    pack_status download = status(PACK_ST_FAILED, "download stopped");
    pack_status disk = status(PACK_ST_FAILED, "disk full");
    pack_status mid = status(PACK_ST_DOWNLOAD, "");
    pack_status done = status(PACK_ST_DONE, "");
    // With the same failed kind and exit code 1, the message text decides: "offline" and
    // "download" beginnings mean offline, "disk full" a real failure.
    EXPECT_EQ(pack_outcome(1, 1, 1, &offline), PACK_OFFLINE);
    EXPECT_EQ(pack_outcome(1, 1, 1, &download), PACK_OFFLINE);
    EXPECT_EQ(pack_outcome(1, 1, 1, &disk), PACK_FAILED);
    // A tool that stopped with the status still at download also counts as offline.
    EXPECT_EQ(pack_outcome(1, 1, 1, &mid), PACK_OFFLINE);
    EXPECT_EQ(pack_outcome(1, 1, 1, &done), PACK_FAILED);
    // The third argument at 0 turns the very same status into a failure.
    EXPECT_EQ(pack_outcome(1, 1, 0, &offline), PACK_FAILED);
    EXPECT_EQ(pack_outcome(1, 7, 1, &offline), PACK_FAILED);
    // No status is needed when the second argument is 0, so null is accepted here.
    EXPECT_EQ(pack_outcome(1, 0, 0, nullptr), PACK_OK);
    EXPECT_EQ(pack_outcome(1, 2, 1, &offline), PACK_BUSY);
    EXPECT_EQ(pack_outcome(0, 0, 1, &offline), PACK_TOOL_MISSING);
    EXPECT_EQ(pack_outcome(0, 1, 1, &done), PACK_TOOL_MISSING);
    pack_status upper = status(PACK_ST_FAILED, "Offline");
    // The message is compared by exact case, so a capital letter makes it an ordinary failure.
    EXPECT_EQ(pack_outcome(1, 1, 1, &upper), PACK_FAILED);
}

TEST(LState, InstallBar) {
    struct {
        // The expected window starts at start and takes share / (share + rest) of what is left.
        // For 0.1, 6, 3 that is 0.1 + 0.9 * 6 / 9 = 0.7. A share of 0 or below takes everything up
        // to 1.
        float start, share, rest, lo, hi;
    } windows[] = {
        {0, 1, 9, 0, 0.1f},    {0.1f, 6, 3, 0.1f, 0.7f}, {0.7f, 3, 0, 0.7f, 1},
        {0.5f, 0, 0, 0.5f, 1}, {0.2f, -1, 1, 0.2f, 1},   {0, 6, 0, 0, 1},
    };
    for (const auto &w : windows) {
        // Values outside 0 to 1, so an output that was left unwritten fails the comparison.
        float lo = -9, hi = -9;
        install_share(w.start, w.share, w.rest, &lo, &hi);
        EXPECT_FLOAT_EQ(lo, w.lo);
        EXPECT_FLOAT_EQ(hi, w.hi);
    }
    // Halfway through the window: 0.1 + 0.6 * 0.5 = 0.4. Fractions outside 0 to 1 stop at the
    // window's ends, so the bar can't run into another step's part.
    EXPECT_FLOAT_EQ(install_frac(0.1f, 0.7f, 0.5f), 0.4f);
    EXPECT_FLOAT_EQ(install_frac(0.1f, 0.7f, -2), 0.1f);
    EXPECT_FLOAT_EQ(install_frac(0.1f, 0.7f, 5), 0.7f);
    EXPECT_FLOAT_EQ(install_frac(0.1f, 0.7f, 0), 0.1f);
    EXPECT_FLOAT_EQ(install_frac(0.1f, 0.7f, 1), 0.7f);
}
