// The HTTPS fetch against a real local server (tests/https_server.py) with certificates made
// for the run. Needs a test build (VLMR_TRUST_TEST_CA=1), /usr/bin/python3 and openssl.
#include "platform.h"
#include "platform_http.h"
#include "test_server.h"
#include "test_util.h"
#include "update.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

// --- the server, shared with the other update tests of this program ------------------------

namespace {

using clock_type = std::chrono::steady_clock;

// Runs a program to its end, at most `limit`; 1 when it exited with 0.
int run(const std::vector<std::string> &args, const std::string &log,
        std::chrono::seconds limit = HANG_LIMIT) {
    std::vector<char *> argv;
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&io, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &io, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    if (rc != 0) return 0;
    auto deadline = clock_type::now() + limit;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0) {
        if (clock_type::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            std::ofstream(log, std::ios::app)
                << "\n"
                << args[0] << ": " << waited_for("its end", limit) << "\n";
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// "name[:port]" split as the fetch splits it.
std::pair<std::string, std::string> host_and_port(const std::string &host) {
    size_t colon = host.rfind(':');
    if (colon == std::string::npos) return {host, "443"};
    return {host.substr(0, colon), host.substr(colon + 1)};
}

// The server's folder as a forked copy of this program leaves it.
TempDir *g_kept_dir = nullptr;

class TestServer {
  public:
    static TestServer &get() {
        static TestServer server;
        return server;
    }
    ~TestServer() {
        // A forked copy of this program that ends with exit() comes here too: the server and
        // its folder stay, for this program's later tests (and stay reachable, so that the
        // leak check has nothing to say).
        if (getpid() != owner_) {
            g_kept_dir = dir_.release();
            return;
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool up() const { return ports_[0] > 0; }
    const std::string &problem() const { return problem_; }
    int port(int which) const { return ports_[which]; }
    std::string root() const { return dir_->file("root"); }

  private:
    TestServer() {
        std::filesystem::create_directory(dir_->file("root"));
        if (!make_certificates()) {
            problem_ = "openssl failed: " + read_file(dir_->file("openssl.log"));
            return;
        }
        start();
    }

    bool make_leaf(const std::string &name, const std::string &alt_names) {
        const std::string d = dir_->path().string() + "/";
        write_file(d + name + ".ext", "subjectAltName=" + alt_names +
                                          "\nbasicConstraints=CA:FALSE\n"
                                          "keyUsage=critical,digitalSignature\n"
                                          "extendedKeyUsage=serverAuth\n");
        std::string log = d + "openssl.log";
        return run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", d + name + ".key", "-out",
                    d + name + ".csr", "-subj", "/CN=" + name},
                   log) &&
               run({"openssl", "x509", "-req", "-in", d + name + ".csr", "-CA", d + "ca.pem",
                    "-CAkey", d + "ca.key", "-set_serial", std::to_string(name.size()), "-days",
                    "2", "-out", d + name + ".pem", "-extfile", d + name + ".ext"},
                   log);
    }

    // A CA, a leaf for localhost and the update hosts, and a leaf for another name.
    bool make_certificates() {
        const std::string d = dir_->path().string() + "/";
        bool ca = run({"openssl",
                       "req",
                       "-x509",
                       "-newkey",
                       "ec",
                       "-pkeyopt",
                       "ec_paramgen_curve:prime256v1",
                       "-nodes",
                       "-keyout",
                       d + "ca.key",
                       "-out",
                       d + "ca.pem",
                       "-days",
                       "2",
                       "-subj",
                       "/CN=vlmr test CA",
                       "-addext",
                       "basicConstraints=critical,CA:TRUE",
                       "-addext",
                       "keyUsage=critical,keyCertSign,cRLSign"},
                      d + "openssl.log");
        std::string names = "DNS:localhost,IP:127.0.0.1";
        for (const char *host : {API_HOST, RAW_HOST, ARCHIVE_HOST})
            names += ",DNS:" + host_and_port(host).first;
        return ca && make_leaf("good", names) && make_leaf("wrong", "DNS:wrong.example");
    }

    bool start() {
        const std::string d = dir_->path().string() + "/";
        std::string script = std::string(VLMR_SOURCE_DIR) + "/tests/https_server.py";
        std::vector<std::string> args = {
            "/usr/bin/python3", script,         "--cert",        d + "good.pem", "--key",
            d + "good.key",     "--wrong-cert", d + "wrong.pem", "--wrong-key",  d + "wrong.key",
            "--root",           root(),         "--port-file",   d + "ports"};
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            problem_ = "couldn't start " + args[0];
            return false;
        }
        bool ended = false;
        if (!wait_until([&] {
                return plat_exists((d + "ports").c_str()) ||
                       (ended = waitpid(pid_, nullptr, WNOHANG) != 0);
            }) ||
            ended) {
            problem_ = ended ? "the server ended before it came up"
                             : "the server didn't come up: " + waited_for("its ports");
            if (ended) pid_ = -1;
            return false;
        }
        std::string ports = read_file(d + "ports");
        return std::sscanf(ports.c_str(), "%d %d %d", &ports_[0], &ports_[1], &ports_[2]) == 3;
    }

  public:
    // Trust the test CA, send the update hosts to the server, keep any proxy out of the way;
    // unroute() puts the variables back, so that later tests of the program see them as before.
    void route() {
        const std::string d = dir_->path().string() + "/";
        std::string map;
        for (const char *host : {API_HOST, RAW_HOST, ARCHIVE_HOST}) {
            auto [name, port] = host_and_port(host);
            map += name + ":" + port + ":127.0.0.1:" + std::to_string(ports_[0]) + " ";
        }
        set("VLMR_TEST_CA_FILE", d + "ca.pem");
        set("VLMR_TEST_CONNECT_TO", map);
        set("no_proxy", "*");
        set("NO_PROXY", "*");
    }
    void unroute() {
        for (const auto &[name, value] : saved_) plat_set_env(name.c_str(), value.c_str());
        saved_.clear();
    }

  private:
    void set(const std::string &name, const std::string &value) {
        std::string old;
        if (!saved_.count(name)) saved_[name] = plat_get_env(name.c_str(), &old) ? old : "";
        plat_set_env(name.c_str(), value.c_str());
    }

    std::map<std::string, std::string> saved_;
    std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
    pid_t owner_ = getpid();
    pid_t pid_ = -1;
    std::array<int, 3> ports_ = {0, 0, 0};
    std::string problem_;
};

} // namespace

// "localhost:<port>" of the server with the right certificate.
std::string test_server_host() {
    return "localhost:" + std::to_string(TestServer::get().port(0));
}

// Starts the server once for the whole program and sends the update hosts to it until
// test_server_stop_routing(); "" or why it can't.
std::string test_server_start() {
    TestServer &s = TestServer::get();
    if (!s.up()) return s.problem();
    s.route();
    static const bool trusted = [] {
        char err[160] = "";
        std::string host = test_server_host();
        return https_fetch(host.c_str(), "/len/1", nullptr, nullptr, nullptr, nullptr, 1, err,
                           sizeof err) == 1;
    }();
    if (!trusted)
        return "the HTTP layer doesn't trust the test CA: build with VLMR_TRUST_TEST_CA=1";
    return {};
}

void test_server_stop_routing() {
    TestServer::get().unroute();
}

// The folder whose files the server gives out under their paths.
std::string test_server_root() {
    return TestServer::get().root();
}

// --- the tests --------------------------------------------------------------------------

namespace {

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
    return s;
}

std::vector<std::array<int64_t, 3>> g_calls;

void record(int64_t done, int64_t total, int64_t chunk) {
    g_calls.push_back({done, total, chunk});
}

// Each call adds its chunk to the count before it, with one total throughout.
void expect_progress_adds_up(uint64_t final_size, int64_t total) {
    int64_t done = 0;
    for (const auto &c : g_calls) {
        EXPECT_GT(c[2], 0);
        EXPECT_EQ(c[0], done + c[2]);
        EXPECT_EQ(c[1], total);
        done = c[0];
    }
    EXPECT_EQ(done, static_cast<int64_t>(final_size));
}

struct fetched {
    int ok;
    char *body;
    uint64_t size;
    std::string err;
};

fetched fetch(const std::string &host, const std::string &path, uint64_t max_size,
              FILE *file = nullptr) {
    fetched f{-1, reinterpret_cast<char *>(&g_calls), 77, {}};
    char err[160] = "untouched";
    g_calls.clear();
    f.ok = https_fetch(host.c_str(), path.c_str(), &f.body, &f.size, file, record, max_size, err,
                       sizeof err);
    f.err = err;
    return f;
}

// Sets the fetch's time-outs for one test, and puts the usual ones back after it.
struct scoped_timeouts {
    explicit scoped_timeouts(const plat_http_timeouts &t) { https_set_timeouts(t); }
    ~scoped_timeouts() { https_set_timeouts(HTTPS_TIMEOUTS); }
    scoped_timeouts(const scoped_timeouts &) = delete;
    scoped_timeouts &operator=(const scoped_timeouts &) = delete;
};

class Https : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string problem = test_server_start();
        ASSERT_EQ(problem, "");
        host = test_server_host();
        wrong_host = "localhost:" + std::to_string(TestServer::get().port(1));
        silent_host = "localhost:" + std::to_string(TestServer::get().port(2));
    }
    void TearDown() override { test_server_stop_routing(); }
    std::string host, wrong_host, silent_host;
};

} // namespace

TEST_F(Https, MemoryModeAnswers) {
    struct {
        const char *path;
        uint64_t max_size;
        int64_t total; // announced, -1 for none
        const char *err;
        size_t size;
    } cases[] = {
        {"/len/1000", 1 << 20, 1000, "", 1000},
        {"/nolen/1000", 1 << 20, -1, "", 1000},
        {"/len/0", 1 << 20, 0, "", 0},
        {"/nolen/0", 1 << 20, -1, "", 0},
        {"/len/300000", 1 << 20, 300000, "", 300000}, // grows the buffer past 64 KiB
        {"/nolen/300000", 1 << 20, -1, "", 300000},
        {"/len/100", 100, 100, "", 100},
        {"/len/101", 100, 101, "the download is too big", 0},
        {"/nolen/101", 100, -1, "the download is too big", 0},
        {"/len/300000", 200000, 300000, "the download is too big", 0},
        {"/status/404", 1 << 20, 0, "not found on GitHub (is the repository public?)", 0},
        {"/no/such/file", 1 << 20, 0, "not found on GitHub (is the repository public?)", 0},
        {"/status/403", 1 << 20, 0, "GitHub answered 403", 0},
        {"/status/500", 1 << 20, 0, "GitHub answered 500", 0},
        {"/status/204", 1 << 20, 0, "GitHub answered 204", 0},
        {"/cut/1000/5000", 1 << 20, 5000, "the download broke off (1000 of 5000 bytes)", 0},
        {"/cut/0/5000", 1 << 20, 5000, "the download broke off (0 of 5000 bytes)", 0},
        {"/redirect/https/len/10", 1 << 20, 10, "", 10},
        {"/redirect/http/len/10", 1 << 20, 0, "can't reach GitHub (are you online? error 1)", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        fetched f = fetch(host, c.path, c.max_size);
        if (c.err[0]) {
            EXPECT_EQ(f.ok, 0);
            EXPECT_EQ(f.err, c.err);
            EXPECT_EQ(f.body, nullptr);
            EXPECT_EQ(f.size, 0u);
            for (const auto &call : g_calls) EXPECT_LE(call[0], static_cast<int64_t>(c.max_size));
            continue;
        }
        ASSERT_EQ(f.ok, 1) << f.err;
        ASSERT_NE(f.body, nullptr);
        EXPECT_EQ(f.size, c.size);
        EXPECT_EQ(std::string(f.body, f.size), pattern(c.size));
        EXPECT_EQ(f.body[f.size], '\0');
        expect_progress_adds_up(c.size, c.total);
        std::free(f.body);
    }
}

// GitHub's REST API gets the headers GitHub asks for, and a used-up hourly limit is told
// apart from other refusals, with its reset time.
TEST_F(Https, ApiCallsSendGitHubsHeadersAndSeeItsLimit) {
    char *body = nullptr;
    uint64_t size = 0;
    int64_t reset = -1;
    char err[160] = "";
    ASSERT_EQ(update_api_get(host.c_str(), "/echo-headers", &body, &size, 1 << 20, &reset, err,
                             sizeof err),
              1)
        << err;
    std::string sent(body, size);
    std::free(body);
    EXPECT_NE(sent.find("Accept: application/vnd.github+json\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("X-GitHub-Api-Version: 2022-11-28\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("User-Agent: vlmr-enhanced-updater\n"), std::string::npos) << sent;
    EXPECT_EQ(reset, 0);
    struct {
        const char *path;
        int64_t reset;
        const char *err;
    } cases[] = {
        {"/ratelimit/403/0/1767225600", 1767225600,
         "GitHub's limit of calls for this hour is used up"},
        {"/ratelimit/429/0/1767225600", 1767225600,
         "GitHub's limit of calls for this hour is used up"},
        {"/ratelimit/403/12/1767225600", 0, "GitHub answered 403"},
        {"/ratelimit/403/0/soon", 0, "GitHub answered 403"},
        {"/ratelimit/500/0/1767225600", 0, "GitHub answered 500"},
    };
    for (const auto &c : cases) {
        reset = -1;
        EXPECT_EQ(
            update_api_get(host.c_str(), c.path, &body, &size, 1 << 20, &reset, err, sizeof err), 0)
            << c.path;
        EXPECT_EQ(reset, c.reset) << c.path;
        EXPECT_STREQ(err, c.err) << c.path;
        EXPECT_EQ(body, nullptr);
    }
}

// The file whose creation tells the server that the client has read the bytes sent so far.
std::string g_release;

void record_then_release(int64_t done, int64_t total, int64_t chunk) {
    record(done, total, chunk);
    if (done >= 1000) write_file(g_release, "");
}

TEST_F(Https, ResetInTheBodyIsAReadError) {
    // Unlike a clean close (the count check's message), the read itself fails here. The server
    // resets only once all that it sent was read, as a reset throws away what is not.
    g_release = test_server_root() + "/read-1000";
    std::filesystem::remove(g_release);
    g_calls.clear();
    char *body = nullptr;
    uint64_t size = 0;
    char err[160] = "";
    int ok = https_fetch(host.c_str(), "/reset/1000/5000/read-1000", &body, &size, nullptr,
                         record_then_release, 1 << 20, err, sizeof err);
    std::filesystem::remove(g_release);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(body, nullptr);
    EXPECT_STREQ(err, "the download broke off (56)");
    expect_progress_adds_up(1000, 5000);
}

TEST_F(Https, FileModeStreamsTheBody) {
    struct {
        const char *path;
        const char *err;
        size_t written; // what the file holds afterwards
        int64_t total;
    } cases[] = {
        {"/len/300000", "", 300000, 300000},
        {"/nolen/200000", "", 200000, -1},
        {"/len/0", "", 0, 0},
        // A failure leaves what was written; the caller deletes the file.
        {"/cut/70000/90000", "the download broke off (70000 of 90000 bytes)", 70000, 90000},
        {"/status/404", "not found on GitHub (is the repository public?)", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        TempDir dir;
        std::string path = dir.file("out.bin");
        FILE *file = plat_fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fetched f = fetch(host, c.path, 1 << 20, file);
        std::fclose(file);
        EXPECT_EQ(f.ok, c.err[0] ? 0 : 1);
        EXPECT_EQ(f.err, c.err[0] ? c.err : "untouched");
        EXPECT_EQ(f.body, nullptr); // file mode hands nothing back
        EXPECT_EQ(read_file(path), pattern(c.written));
        if (!c.err[0]) expect_progress_adds_up(c.written, c.total);
    }
}

TEST_F(Https, FileModeShortWriteIsDiskFull) {
    FILE *full = plat_fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0); // so the failing write shows at once
    fetched f = fetch(host, "/len/1000", 1 << 20, full);
    std::fclose(full);
    EXPECT_EQ(f.ok, 0);
    EXPECT_EQ(f.err, "couldn't write the download (disk full?)");
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Https, CertificatesAreVerified) {
    fetched wrong = fetch(wrong_host, "/len/10", 1 << 20);
    EXPECT_EQ(wrong.ok, 0);
    EXPECT_EQ(wrong.err, "can't reach GitHub (are you online? error 60)");

    ScopedEnv no_test_ca("VLMR_TEST_CA_FILE", "");
    fetched untrusted = fetch(host, "/len/10", 1 << 20);
    EXPECT_EQ(untrusted.ok, 0);
    EXPECT_EQ(untrusted.err, "can't reach GitHub (are you online? error 60)");
}

// The servers stall until the client gives up, so only a time-out can end these fetches, and
// the lowered limits end them well before the usual ones would.
TEST_F(Https, StalledServersTimeOut) {
    // A second for the connection; the answer's limit is a minute, so the handshake has all
    // the time a busy machine needs.
    const plat_http_timeouts quick_connect = {500, 500, 60000, 60000, 0, 0, 0};
    // The connection has a minute; three seconds without a byte of the answer end it, far
    // longer than the server takes to send what comes before its stall.
    const plat_http_timeouts quick_answer = {30000, 30000, 3000, 3000, 0, 0, 0};
    const auto usual_connect =
        std::chrono::milliseconds(HTTPS_TIMEOUTS.resolve_ms + HTTPS_TIMEOUTS.connect_ms);
    const auto usual_answer = std::chrono::milliseconds(HTTPS_TIMEOUTS.receive_ms);
    struct {
        const char *what;
        std::string host;
        const char *path;
        plat_http_timeouts timeouts;
        std::chrono::milliseconds before; // what the usual limits would have taken
        const char *err;
    } cases[] = {
        {"handshake never answered", silent_host, "/len/10", quick_connect, usual_connect,
         "can't reach GitHub (are you online? error 28)"},
        {"headers never sent", host, "/stall-headers", quick_answer, usual_answer,
         "can't reach GitHub (are you online? error 28)"},
        {"body stops", host, "/stall-body", quick_answer, usual_answer,
         "the download broke off (28)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        scoped_timeouts limits(c.timeouts);
        auto start = clock_type::now();
        fetched f = fetch(c.host, c.path, 1 << 20);
        EXPECT_EQ(f.ok, 0);
        EXPECT_EQ(f.err, c.err);
        EXPECT_EQ(f.body, nullptr);
        EXPECT_LT(clock_type::now() - start, c.before - std::chrono::seconds(1))
            << "the lowered limits ended it, not the usual ones";
    }
}

// A server that sends a byte now and then passes every wait for the next part of the answer.
TEST_F(Https, TricklingServersEndAsBrokenOff) {
    // At least 15 bytes in every 3 s, 3 s in all for a small fetch. The connection and the
    // wait for each byte have a minute: only the pace and the deadline can end these. A paced
    // server sends 100 bytes a second, twenty times the pace; a slow one sends one a second.
    scoped_timeouts limits({30000, 30000, 60000, 60000, 15, 3000, 3000});
    struct {
        const char *what;
        const char *path;
        bool small; // through update_https_get, the version files' and release list's route
        const char *err;
        size_t size;
    } cases[] = {
        {"too slow for the minimum pace", "/trickle/30/1000", false, "broke off", 0},
        // At least 10 s to send in full, so only the deadline can end it at 3 s.
        {"paced, but a small fetch past its deadline", "/trickle/1000/10", true, "broke off", 0},
        // At least 5 s, past the small fetches' deadline.
        {"paced, and a large fetch has no deadline", "/trickle/500/10", false, "", 500},
        // A tenth of a second and the handshake, far within the deadline.
        {"paced, and a small fetch within its deadline", "/trickle/10/10", true, "", 10},
    };
    const std::string broke =
        "the download broke off (" + std::to_string(PLAT_HTTP_TIMED_OUT) + ")";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        char *body = nullptr;
        uint64_t size = 0;
        char err[160] = "";
        int ok =
            c.small ? update_https_get(host.c_str(), c.path, &body, &size, 1 << 20, err, sizeof err)
                    : https_fetch(host.c_str(), c.path, &body, &size, nullptr, nullptr, 1 << 20,
                                  err, sizeof err);
        EXPECT_EQ(ok, *c.err ? 0 : 1);
        EXPECT_EQ(std::string(err), *c.err ? broke : "");
        EXPECT_EQ(size, c.size);
        std::free(body);
    }
}

TEST_F(Https, AddressLimitsOfTheUtf8Form) {
    std::string port = std::to_string(TestServer::get().port(0));
    // Leading zeros in the port stretch a working host to exactly 127 units.
    std::string host127 = "localhost:" + std::string(117 - port.size(), '0') + port;
    std::string path511 = "/len/5?" + std::string(504, 'q');
    std::string path511_wide = "/len/5?";
    for (int i = 0; i < 504; ++i) path511_wide += "\xc3\xa9"; // 504 units, 1008 bytes
    struct {
        const char *what;
        std::string host, path;
        bool bad;
    } cases[] = {
        {"host of 127 units", host127, "/len/5", false},
        {"host of 128 units", host127 + "0", "/len/5", true},
        {"path of 511 units", host, path511, false},
        {"path of 512 units", host, path511 + "q", true},
        {"path of 511 units in 1015 bytes", host, path511_wide, false},
        {"host not UTF-8", "local\xffhost", "/len/5", true},
        {"path cut inside a character", host, "/len/5?\xc3", true},
        {"path with an encoded surrogate", host, "/len/5?\xed\xa0\x80", true},
        {"overlong encoding", host, "/len/5?\xc0\xaf", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        char *body = reinterpret_cast<char *>(&g_calls);
        uint64_t size = 9;
        char err[160] = "untouched";
        int ok = update_https_get(c.host.c_str(), c.path.c_str(), &body, &size, 1 << 20, err,
                                  sizeof err);
        if (c.bad) {
            EXPECT_EQ(ok, 0);
            EXPECT_STREQ(err, "bad address");
            EXPECT_EQ(body, nullptr);
            EXPECT_EQ(size, 0u);
            continue;
        }
        ASSERT_EQ(ok, 1) << err;
        EXPECT_EQ(std::string(body, size), pattern(5));
        std::free(body);
    }
    char err[160] = "";
    char *body = nullptr;
    uint64_t size = 0;
    EXPECT_EQ(update_https_get(nullptr, "/len/5", &body, &size, 100, err, sizeof err), 0);
    EXPECT_STREQ(err, "bad address");
}

TEST_F(Https, MessagesAreCutToTheBuffer) {
    struct {
        size_t size;
        const char *expected;
    } cases[] = {
        {10, "not found"}, {1, ""}, {48, "not found on GitHub (is the repository public?)"}};
    for (const auto &c : cases) {
        char err[64];
        std::memset(err, 'x', sizeof err);
        char *body = nullptr;
        uint64_t size = 0;
        EXPECT_EQ(https_fetch(host.c_str(), "/status/404", &body, &size, nullptr, nullptr, 100, err,
                              c.size),
                  0);
        EXPECT_STREQ(err, c.expected);
        EXPECT_EQ(err[c.size], 'x') << "wrote past the buffer";
    }
}

TEST(HttpsConstants, HostsAndRepositoryHaveTheirForm) {
    std::string repo = UPDATE_REPO;
    size_t slash = repo.find('/');
    ASSERT_NE(slash, std::string::npos);
    EXPECT_GT(slash, 0u);
    EXPECT_LT(slash + 1, repo.size());
    EXPECT_EQ(repo.find('/', slash + 1), std::string::npos);
    for (const char *host : {API_HOST, RAW_HOST, ARCHIVE_HOST}) {
        EXPECT_GT(std::strlen(host), 0u);
        EXPECT_EQ(std::strchr(host, '/'), nullptr) << host;
    }
}
