// The HTTP contract on libcurl. Each request drives its own easy handle through a private multi
// handle, so that the caller can wait for "bytes ready" and then read them in its own loop.
#include "platform.h"
#include "platform_http.h"

#include <algorithm>
#include <curl/curl.h>
#include <dlfcn.h>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

const unsigned long PLAT_HTTP_TIMED_OUT = CURLE_OPERATION_TIMEDOUT;

// libcurl and the score of libraries it pulls in are loaded by the first request, on the
// worker, not by the program's start: mapping them all is a tenth of the way to the first frame.
struct curl_api {
    CURLcode (*global_init)(long);
    CURL *(*easy_init)();
    void (*easy_cleanup)(CURL *);
    CURLcode (*easy_setopt)(CURL *, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL *, CURLINFO, ...);
    CURLM *(*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM *);
    CURLMcode (*multi_add_handle)(CURLM *, CURL *);
    CURLMcode (*multi_remove_handle)(CURLM *, CURL *);
    CURLMcode (*multi_perform)(CURLM *, int *);
    CURLMcode (*multi_poll)(CURLM *, curl_waitfd *, unsigned, int, int *);
    CURLMsg *(*multi_info_read)(CURLM *, int *);
    curl_slist *(*slist_append)(curl_slist *, const char *);
    void (*slist_free_all)(curl_slist *);
};

static curl_api g_curl; // written once, under the once flag of plat_http_open

template <typename F> static bool take(void *lib, const char *name, F *out) {
    *out = reinterpret_cast<F>(dlsym(lib, name));
    return *out != nullptr;
}

// CURLE_OK once libcurl is loaded and started; a library that isn't there is a failed start.
static CURLcode load_curl() {
    void *lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = dlopen("libcurl-gnutls.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        plat_log("launcher: can't load libcurl: %s\n", dlerror());
        return CURLE_FAILED_INIT;
    }
    curl_api &a = g_curl;
    bool all = take(lib, "curl_global_init", &a.global_init) &&
               take(lib, "curl_easy_init", &a.easy_init) &&
               take(lib, "curl_easy_cleanup", &a.easy_cleanup) &&
               take(lib, "curl_easy_setopt", &a.easy_setopt) &&
               take(lib, "curl_easy_getinfo", &a.easy_getinfo) &&
               take(lib, "curl_multi_init", &a.multi_init) &&
               take(lib, "curl_multi_cleanup", &a.multi_cleanup) &&
               take(lib, "curl_multi_add_handle", &a.multi_add_handle) &&
               take(lib, "curl_multi_remove_handle", &a.multi_remove_handle) &&
               take(lib, "curl_multi_perform", &a.multi_perform) &&
               take(lib, "curl_multi_poll", &a.multi_poll) &&
               take(lib, "curl_multi_info_read", &a.multi_info_read) &&
               take(lib, "curl_slist_append", &a.slist_append) &&
               take(lib, "curl_slist_free_all", &a.slist_free_all);
    if (!all) {
        plat_log("launcher: libcurl lacks %s\n", dlerror());
        return CURLE_FAILED_INIT;
    }
    return a.global_init(CURL_GLOBAL_DEFAULT);
}

static thread_local unsigned long g_error = 0;

static int fail(unsigned long code) {
    g_error = code;
    return 0;
}

unsigned long plat_http_last_error() {
    return g_error;
}

// Larger reads are handed out in pieces of this size, so the caller's buffer stays small.
static constexpr size_t MAX_READY = 65536;

struct plat_http_session {
    std::string agent;
    plat_http_timeouts timeouts = HTTPS_TIMEOUTS;
};

struct plat_http_connection {
    const plat_http_session *session;
    std::string host;
    unsigned port;
};

struct plat_http_request {
    CURL *easy = nullptr;
    CURLM *multi = nullptr;
    curl_slist *connect_to = nullptr;
    curl_slist *headers = nullptr; // the request's own, added before it is sent
    std::string answer_headers;    // the header block being received, the final one at the end
    bool added = false;
    long code = 0;         // status of the header block being received
    bool location = false; // that block carries a Location header
    bool headers_done = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    std::vector<char> pending; // received, not yet read
    size_t taken = 0;          // bytes of `pending` already read
};

int plat_http_open(const char *user_agent, plat_http_session **session) {
    *session = nullptr;
    static std::once_flag once;
    static CURLcode init = CURLE_OK;
    std::call_once(once, [] { init = load_curl(); });
    if (init != CURLE_OK) return fail(init);
    auto *s = new (std::nothrow) plat_http_session;
    if (!s) return fail(CURLE_OUT_OF_MEMORY);
    s->agent = user_agent;
    *session = s;
    return 1;
}

int plat_http_set_timeouts(plat_http_session *session, const plat_http_timeouts &timeouts) {
    if (timeouts.resolve_ms <= 0 || timeouts.connect_ms <= 0 || timeouts.send_ms <= 0 ||
        timeouts.receive_ms <= 0)
        return fail(CURLE_BAD_FUNCTION_ARGUMENT);
    session->timeouts = timeouts;
    return 1;
}

int plat_http_connect(plat_http_session *session, const char *host, unsigned port,
                      plat_http_connection **connection) {
    *connection = nullptr;
    if (!host || !*host || port == 0 || port > 65535) return fail(CURLE_URL_MALFORMAT);
    auto *c = new (std::nothrow) plat_http_connection{session, host, port};
    if (!c) return fail(CURLE_OUT_OF_MEMORY);
    *connection = c;
    return 1;
}

static size_t on_body(char *data, size_t size, size_t count, void *user) {
    auto *r = static_cast<plat_http_request *>(user);
    size_t n = size * count;
    try {
        r->pending.insert(r->pending.end(), data, data + n);
    } catch (...) {
        return 0; // libcurl ends the transfer with a write error
    }
    return n;
}

static bool starts_with_nocase(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if ((line[i] | 0x20) != word[i]) return false;
    return true;
}

// Follows the header blocks so that sending can end at the final answer's headers, before its
// body: a block counts unless libcurl will follow it (a 3xx with a Location) or it is a 1xx.
static size_t on_header(char *data, size_t size, size_t count, void *user) {
    auto *r = static_cast<plat_http_request *>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        r->answer_headers.clear();
        size_t at = line.find(' ');
        r->code = 0;
        while (at != std::string_view::npos && ++at < line.size() && line[at] >= '0' &&
               line[at] <= '9' && r->code < 1000)
            r->code = r->code * 10 + (line[at] - '0');
        r->location = false;
    }
    if (r->answer_headers.size() < 65536) r->answer_headers.append(line);
    if (starts_with_nocase(line, "location:")) {
        r->location = true;
    } else if (line == "\r\n" || line == "\n") {
        bool followed = r->code >= 300 && r->code < 400 && r->location;
        if (r->code >= 200 && !followed) r->headers_done = true;
    }
    return n;
}

#if defined(VLMR_TRUST_TEST_CA) && VLMR_TRUST_TEST_CA
// Test builds only: a CA file for the tests' own server, and host:port pairs sent to it
// ("host:port:address:port" entries separated by blanks).
static CURLcode set_test_options(plat_http_request *r) {
    std::string value;
    CURLcode rc = CURLE_OK;
    if (plat_get_env("VLMR_TEST_CA_FILE", &value) && !value.empty())
        rc = g_curl.easy_setopt(r->easy, CURLOPT_CAINFO, value.c_str());
    if (rc != CURLE_OK || !plat_get_env("VLMR_TEST_CONNECT_TO", &value)) return rc;
    for (size_t at = 0; at < value.size();) {
        size_t end = std::min(value.find(' ', at), value.size());
        if (end > at) {
            curl_slist *next =
                g_curl.slist_append(r->connect_to, value.substr(at, end - at).c_str());
            if (!next) return CURLE_OUT_OF_MEMORY;
            r->connect_to = next;
        }
        at = end + 1;
    }
    return g_curl.easy_setopt(r->easy, CURLOPT_CONNECT_TO, r->connect_to);
}
#else
static CURLcode set_test_options(plat_http_request *) {
    return CURLE_OK;
}
#endif

static CURLcode set_protocols(CURL *easy) {
#if LIBCURL_VERSION_NUM >= 0x075500
    CURLcode rc = g_curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
    CURLcode rc = g_curl.easy_setopt(easy, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
    if (rc == CURLE_OK)
        rc = g_curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
#endif
    return rc;
}

// libcurl has no send time-out of its own and counts name resolution inside connecting;
// its low-speed watch covers both directions, so it takes the longer of send and receive.
static CURLcode set_timeouts(CURL *easy, const plat_http_timeouts &t) {
    long connect_ms = static_cast<long>(t.resolve_ms) + t.connect_ms;
    long idle_s = (std::max(t.send_ms, t.receive_ms) + 999) / 1000;
    CURLcode rc = g_curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idle_s);
    return rc;
}

static CURLcode set_options(plat_http_request *r, const plat_http_connection *c,
                            const std::string &url) {
    CURL *e = r->easy;
    CURLcode rc = g_curl.easy_setopt(e, CURLOPT_URL, url.c_str());
    if (rc == CURLE_OK) rc = set_protocols(e);
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(e, CURLOPT_USERAGENT, c->session->agent.c_str());
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(e, CURLOPT_HTTPGET, 1L);
    // Larger pieces than libcurl's 16 KiB, as curl's own tool takes: fewer calls per archive.
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(e, CURLOPT_BUFFERSIZE, 102400L);
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // A proxy's own CONNECT answer must not pass for the server's headers.
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (rc == CURLE_OK) rc = set_timeouts(e, c->session->timeouts);
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(e, CURLOPT_WRITEDATA, r);
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    if (rc == CURLE_OK) rc = g_curl.easy_setopt(e, CURLOPT_HEADERDATA, r);
    if (rc == CURLE_OK) rc = set_test_options(r);
    return rc;
}

int plat_http_open_get(plat_http_connection *connection, const char *path,
                       plat_http_request **request) {
    *request = nullptr;
    if (!path || path[0] != '/') return fail(CURLE_URL_MALFORMAT);
    auto *r = new (std::nothrow) plat_http_request;
    if (!r) return fail(CURLE_OUT_OF_MEMORY);
    r->easy = g_curl.easy_init();
    r->multi = g_curl.multi_init();
    CURLcode rc = CURLE_FAILED_INIT;
    if (r->easy && r->multi) {
        std::string url =
            "https://" + connection->host + ":" + std::to_string(connection->port) + path;
        rc = set_options(r, connection, url);
    }
    if (rc != CURLE_OK) {
        plat_http_close_request(r);
        return fail(rc);
    }
    *request = r;
    return 1;
}

static size_t unread(const plat_http_request *r) {
    return r->pending.size() - r->taken;
}

static bool headers_or_end(const plat_http_request *r) {
    return r->headers_done || unread(r) > 0 || r->done;
}

static bool data_or_end(const plat_http_request *r) {
    return unread(r) > 0 || r->done;
}

// Lets libcurl work until `met`, waiting at most a second at a time for the socket. libcurl's
// own time-outs end a stalled transfer, so the loop always comes to an end.
static void pump_until(plat_http_request *r, bool (*met)(const plat_http_request *)) {
    for (;;) {
        int running = 0;
        if (g_curl.multi_perform(r->multi, &running) != CURLM_OK) {
            r->done = true;
            r->result = CURLE_FAILED_INIT; // the private multi handle itself broke
        }
        int left = 0;
        while (CURLMsg *m = g_curl.multi_info_read(r->multi, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            r->done = true;
            r->result = m->data.result;
        }
        if (met(r)) return;
        g_curl.multi_poll(r->multi, nullptr, 0, 1000, nullptr);
    }
}

int plat_http_add_header(plat_http_request *request, const char *line) {
    curl_slist *next = g_curl.slist_append(request->headers, line);
    if (!next) return fail(CURLE_OUT_OF_MEMORY);
    request->headers = next;
    CURLcode rc = g_curl.easy_setopt(request->easy, CURLOPT_HTTPHEADER, request->headers);
    return rc == CURLE_OK ? 1 : fail(rc);
}

int plat_http_header(plat_http_request *request, const char *name, std::string *value) {
    std::string lower = name;
    for (char &c : lower) c = static_cast<char>(c | 0x20);
    lower += ':';
    std::string_view block = request->answer_headers;
    while (!block.empty()) {
        size_t end = block.find('\n');
        std::string_view line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
        if (!starts_with_nocase(line, lower)) continue;
        line.remove_prefix(lower.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        *value = line;
        return 1;
    }
    return 0;
}

int plat_http_send(plat_http_request *request) {
    if (g_curl.multi_add_handle(request->multi, request->easy) != CURLM_OK)
        return fail(CURLE_FAILED_INIT);
    request->added = true;
    pump_until(request, headers_or_end);
    if (request->done && !request->headers_done && request->result != CURLE_OK)
        return fail(request->result);
    return 1;
}

int plat_http_status(plat_http_request *request, unsigned long *status) {
    long code = 0;
    CURLcode rc = g_curl.easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &code);
    if (rc != CURLE_OK) return fail(rc);
    *status = static_cast<unsigned long>(code);
    return 1;
}

int plat_http_content_length(plat_http_request *request, int64_t *length) {
    curl_off_t size = -1;
    if (g_curl.easy_getinfo(request->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK ||
        size < 0)
        return 0;
    *length = static_cast<int64_t>(size);
    return 1;
}

// 1 when bytes wait or the body has ended cleanly. A body cut short of its announced length
// (CURLE_PARTIAL_FILE) is an end too: the caller's count check names it better.
static int wait_for_data(plat_http_request *r) {
    if (!data_or_end(r)) pump_until(r, data_or_end);
    if (unread(r) > 0 || r->result == CURLE_OK || r->result == CURLE_PARTIAL_FILE) return 1;
    return fail(r->result);
}

int plat_http_bytes_ready(plat_http_request *request, size_t *count) {
    *count = 0;
    if (!wait_for_data(request)) return 0;
    *count = std::min(unread(request), MAX_READY);
    return 1;
}

int plat_http_read(plat_http_request *request, void *buffer, size_t count, size_t *got) {
    *got = 0;
    if (!wait_for_data(request)) return 0;
    size_t n = std::min(count, unread(request));
    std::copy_n(request->pending.data() + request->taken, n, static_cast<char *>(buffer));
    request->taken += n;
    if (request->taken == request->pending.size()) {
        request->pending.clear();
        request->taken = 0;
    }
    *got = n;
    return 1;
}

void plat_http_close_request(plat_http_request *request) {
    if (!request) return;
    if (request->added) g_curl.multi_remove_handle(request->multi, request->easy);
    if (request->easy) g_curl.easy_cleanup(request->easy);
    if (request->multi) g_curl.multi_cleanup(request->multi);
    g_curl.slist_free_all(request->connect_to);
    g_curl.slist_free_all(request->headers);
    delete request;
}

void plat_http_close_connection(plat_http_connection *connection) {
    delete connection;
}

void plat_http_close_session(plat_http_session *session) {
    delete session;
}
