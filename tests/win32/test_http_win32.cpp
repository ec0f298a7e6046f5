// The HTTPS fetch over WinHTTP against the tests' local server (tests/https_server.py, started
// by tools/test-windows.sh, which passes its ports and CA file in VLMR_TEST_HTTPS_PORTS and
// VLMR_TEST_CA_FILE). WinHTTP trusts the system's store: the script adds the tests' CA to the
// fresh Wine prefix of the run (deleted after it), and verification itself stays on.
#include "platform.h"
#include "platform_http.h"
#include "test_util.h"
#include "update.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
    return s;
}

struct fetched {
    int ok;
    std::string body;
    std::string err;
};

fetched fetch(const std::string &host, const std::string &path, uint64_t max_size = 1 << 20) {
    char *body = nullptr;
    uint64_t size = 0;
    char err[160] = "";
    fetched f;
    f.ok = https_fetch(host.c_str(), path.c_str(), &body, &size, nullptr, nullptr, max_size, err,
                       sizeof err);
    if (body) f.body.assign(body, size);
    std::free(body);
    f.err = err;
    return f;
}

class WinHttps : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string ports, ca_file;
        ASSERT_EQ(plat_get_env("VLMR_TEST_HTTPS_PORTS", &ports), 1)
            << "run through tools/test-windows.sh, which starts the server";
        ASSERT_EQ(plat_get_env("VLMR_TEST_CA_FILE", &ca_file), 1);
        int good = 0, wrong = 0, silent = 0, stranger = 0;
        ASSERT_EQ(std::sscanf(ports.c_str(), "%d %d %d %d", &good, &wrong, &silent, &stranger), 4);
        host = "localhost:" + std::to_string(good);
        wrong_host = "localhost:" + std::to_string(wrong);
        stranger_host = "localhost:" + std::to_string(stranger);
        ASSERT_EQ(plat_file_opens(ca_file.c_str()), 1) << ca_file;
        ca = ca_file;
    }
    std::string host, wrong_host, stranger_host, ca;
};

} // namespace

TEST_F(WinHttps, Answers) {
    struct {
        const char *path;
        uint64_t max_size;
        const char *err; // "" for success
        size_t size;
    } cases[] = {
        {"/len/1000", 1 << 20, "", 1000},
        {"/nolen/1000", 1 << 20, "", 1000},
        {"/len/0", 1 << 20, "", 0},
        {"/len/300000", 1 << 20, "", 300000},
        {"/len/100", 100, "", 100},
        {"/len/101", 100, "the download is too big", 0},
        {"/status/404", 1 << 20, "not found on GitHub (is the repository public?)", 0},
        {"/status/500", 1 << 20, "GitHub answered 500", 0},
        {"/redirect/https/len/10", 1 << 20, "", 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        fetched f = fetch(host, c.path, c.max_size);
        EXPECT_EQ(f.err, c.err);
        EXPECT_EQ(f.ok, c.err[0] ? 0 : 1);
        if (!c.err[0]) {
            EXPECT_TRUE(f.body == pattern(c.size)) << f.body.size() << " bytes";
        }
    }
}

TEST_F(WinHttps, CutBodyIsNeverASuccess) {
    fetched f = fetch(host, "/cut/1000/5000");
    EXPECT_EQ(f.ok, 0);
    EXPECT_TRUE(f.err.starts_with("the download broke off (")) << f.err;
    EXPECT_TRUE(f.body.empty());
}

TEST_F(WinHttps, RedirectToPlainHttpIsRefused) {
    fetched f = fetch(host, "/redirect/http/len/10");
    EXPECT_EQ(f.ok, 0) << "the redirect must not be followed to http";
    EXPECT_TRUE(f.body.empty());
    EXPECT_FALSE(f.err.empty());
}

TEST_F(WinHttps, CertificatesAreVerified) {
    struct {
        std::string host;
        const char *what;
    } refused[] = {
        {wrong_host, "a certificate for another name"},
        {stranger_host, "a certificate from a CA that is not trusted"},
    };
    for (const auto &c : refused) {
        fetched f = fetch(c.host, "/len/10");
        EXPECT_EQ(f.ok, 0) << c.what;
        EXPECT_TRUE(f.err.starts_with("can't reach GitHub (are you online? error ")) << f.err;
    }
}

TEST(WinHttpLayer, BadArgumentsFailWithoutTraffic) {
    plat_http_session *s = nullptr;
    ASSERT_EQ(plat_http_open("vlmr-test", &s), 1);
    EXPECT_EQ(plat_http_set_timeouts(s, {0, 1, 1, 1, 0, 0, 0}), 0);
    plat_http_connection *c = nullptr;
    EXPECT_EQ(plat_http_connect(s, "", 443, &c), 0);
    EXPECT_EQ(plat_http_connect(s, "localhost", 70000, &c), 0);
    ASSERT_EQ(plat_http_connect(s, "localhost", 443, &c), 1);
    plat_http_request *r = nullptr;
    EXPECT_EQ(plat_http_open_get(c, "no-slash", &r), 0);
    EXPECT_EQ(r, nullptr);
    plat_http_close_request(nullptr);
    plat_http_close_connection(c);
    plat_http_close_session(s);
}
