// The game's own update fetches the whole archive over WinHTTP held to the minimum pace alone,
// as the launcher's download is; a version file keeps its deadline in all. Against the tests'
// local server (started by tools/test-windows.sh, which passes its ports).
#include "platform.h"
#include "platform_http.h"
#include "update.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

TEST(WinArchivePace, TheArchiveKeepsThePaceAndHasNoDeadlineInAll) {
    std::string ports;
    ASSERT_EQ(plat_get_env("VLMR_TEST_HTTPS_PORTS", &ports), 1)
        << "run through tools/test-windows.sh, which starts the server";
    int good = 0;
    ASSERT_EQ(std::sscanf(ports.c_str(), "%d", &good), 1);
    std::string host = "localhost:" + std::to_string(good);
    // At least 15 bytes in every 3 s, 2 s in all for a small fetch; the connection and each
    // wait have a minute. The server sends 100 bytes a second: seven times the pace, and four
    // seconds in all, twice the small fetches' deadline.
    https_set_timeouts({60000, 60000, 60000, 60000, 15, 3000, 2000});
    const std::string broke =
        "the download broke off (" + std::to_string(PLAT_HTTP_TIMED_OUT) + ")";
    struct {
        const char *what;
        int (*get)(const char *, const char *, char **, uint64_t *, uint64_t, char *, size_t);
        std::string err;
        uint64_t size;
    } cases[] = {
        {"the archive", update_archive_get, "", 400},
        {"a version file", update_https_get, broke, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        char *body = nullptr;
        uint64_t size = 0;
        char err[160] = "";
        int ok = c.get(host.c_str(), "/trickle/400/10", &body, &size, 1 << 20, err, sizeof err);
        EXPECT_EQ(ok, c.err.empty() ? 1 : 0);
        EXPECT_EQ(std::string(err), c.err);
        EXPECT_EQ(size, c.size);
        std::free(body);
    }
    https_set_timeouts(HTTPS_TIMEOUTS);
}
