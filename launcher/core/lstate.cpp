/*
 * Decisions drawn from the launcher's state record: whether PLAY may start, which status line
 * shows, how a pack run ended and how far the install bar reaches. lstate_can_play and
 * lstate_status_key both rely on update_pending. In the first any single blocker is enough, while
 * in the second the first match wins, so the order of its tests is their priority. Only
 * lstate_settings writes to the record, and nothing here takes a lock.
 */
#include "core/lstate.h"

#include "core/ini.h"
#include "update.h"

#include <cstdlib>
#include <cstring>

// Stays true while the update runs and after it failed, unless update_held is set. RUN_DONE ends
// it even if local_version still holds the older number. Refused and skipped versions are matched
// by exact text, so a later release counts again.
int update_pending(const lstate *s) {
    return s->updates_supported && s->online && s->update_check && s->remote_version[0] &&
           update_newer(s->remote_version, s->local_version) && s->update_run != RUN_DONE &&
           std::strcmp(s->remote_version, s->refused_version) != 0 &&
           std::strcmp(s->remote_version, s->skipped_version) != 0 && !s->update_held;
}

int lstate_can_play(const lstate *s) {
    if (s->rom_needed || (s->update_waiting && !s->update_held)) return 0;
    if (s->fetch_failed && s->enhanced) return 0;
    if (s->update_run == RUN_RUNNING || s->build_run == RUN_RUNNING) return 0;
    // An update that failed here left the installed version as it was.
    if ((s->update_run == RUN_FAILED && !s->update_held) || s->build_run == RUN_FAILED) return 0;
    // A failed pack run blocks PLAY even offline; the exception for a missing network below covers
    // only a pack that isn't installed.
    if (s->pack_run == RUN_RUNNING || s->pack_run == RUN_FAILED) return 0;
    if (!s->game_built || update_pending(s)) return 0;
    // Without the network the Ravere mode may be played without the HD pack.
    if (s->updates_supported && s->pack_wanted && s->online && !s->pack_installed) return 0;
    return 1;
}

const char *lstate_status_key(const lstate *s) {
    if ((s->update_run == RUN_FAILED && !s->update_held) || s->build_run == RUN_FAILED ||
        s->pack_run == RUN_FAILED)
        return "st_failed";
    if (s->fetch_failed && s->enhanced) return "st_failed";
    // While a build runs, the request for a ROM gives way to a progress line.
    if (s->rom_needed && s->build_run != RUN_RUNNING) return "st_rom";
    if (s->update_run == RUN_RUNNING || update_pending(s)) return "st_updating";
    if (s->build_run == RUN_RUNNING || !s->game_built || (s->update_waiting && !s->update_held))
        return "st_building";
    if (s->pack_run == RUN_RUNNING) return "st_pack";
    if (!s->updates_supported) return "st_no_updates_here";
    // In step with lstate_can_play: online, a missing pack still blocks PLAY and is named; offline
    // it doesn't, so the network is named instead.
    if (s->pack_wanted && !s->pack_installed) return s->online ? "st_pack" : "st_offline";
    return s->online ? "st_ready" : "st_offline";
}

const char *lstate_branch(const char *version_text) {
    return version_text && std::strstr(version_text, "nightly") ? "main" : "stable";
}

int rom_kind(const char *path) {
    size_t n = path ? std::strlen(path) : 0;
    if (n <= 4) return ROM_KIND_NONE;
    char tail[5];
    for (int i = 0; i < 4; ++i) {
        char c = path[n - 4 + i];
        // Lowers ASCII letters by hand, independent of the locale: "GAME.NDS" gives the tail
        // ".nds".
        tail[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    tail[4] = 0;
    if (std::strcmp(tail, ".nds") == 0) return ROM_KIND_NDS;
    return std::strcmp(tail, ".zip") == 0 ? ROM_KIND_ZIP : ROM_KIND_NONE;
}

int rom_kind_ok(const char *path) {
    return rom_kind(path) != ROM_KIND_NONE;
}

int lstate_settings(const char *ini_text, lstate *s) {
    char v[32];
    // A missing mode line means enhanced. In any other mode pack_wanted stays 0, even with
    // hd_pack_download = 1.
    s->enhanced = !ini_get(ini_text, "mode", v, sizeof v) || std::strcmp(v, "enhanced") == 0;
    s->pack_wanted = s->enhanced;
    if (ini_get(ini_text, "hd_pack_download", v, sizeof v))
        s->pack_wanted = s->enhanced && std::atoi(v) != 0;
    s->update_check = 1;
    if (ini_get(ini_text, "update_check", v, sizeof v)) s->update_check = std::atoi(v) != 0;
    return s->update_check;
}

pack_result pack_outcome(int tool_present, int exit_code, int status_read,
                         const pack_status *status) {
    if (!tool_present) return PACK_TOOL_MISSING;
    if (exit_code == 0) return PACK_OK;
    if (exit_code == 2) return PACK_BUSY;
    // Exit codes 0 and 2 speak for themselves; the status line is consulted only for code 1.
    if (exit_code != 1 || !status_read || !status) return PACK_FAILED;
    // A tool that stopped mid-download, or says so, lost the network.
    if (status->kind == PACK_ST_DOWNLOAD) return PACK_OFFLINE;
    if (status->kind == PACK_ST_FAILED && (std::strncmp(status->message, "offline", 7) == 0 ||
                                           std::strncmp(status->message, "download", 8) == 0))
        return PACK_OFFLINE;
    return PACK_FAILED;
}

// Splits what is left of the bar by weight. Start 0.2, share 1 and rest 3 give 0.8 * 1 / 4 + 0.2 =
// 0.4; the next step, from 0.4 with rest 2, ends at 0.6.
void install_share(float start, float share, float rest, float *out_lo, float *out_hi) {
    *out_lo = start;
    // The last step ends at exactly 1, with no rounding and no division by zero.
    if (rest <= 0 || share + rest <= 0)
        *out_hi = 1;
    else
        *out_hi = ((1 - start) * share) / (share + rest) + start;
}

// Progress outside 0 to 1 is held at the window's ends, so a step can't run into its neighbour's
// part of the bar.
float install_frac(float lo, float hi, float t) {
    if (t < 0) return lo;
    if (t > 1) return hi;
    return lo + (hi - lo) * t;
}
