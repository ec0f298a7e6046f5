// HTTPS fetch from GitHub over the platform's HTTP contract: caps, buffer growth, streaming to
// a file, progress and the messages the player reads.
#include "platform.h"
#include "platform_http.h"
#include "update.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#ifndef VLMR_UPDATE_REPO
#define VLMR_UPDATE_REPO "velmora-ravere/velmora-ravere"
#endif
#ifndef VLMR_API_HOST
#define VLMR_API_HOST "api.github.com"
#endif
#ifndef VLMR_RAW_HOST
#define VLMR_RAW_HOST "raw.githubusercontent.com"
#endif
#ifndef VLMR_ARCHIVE_HOST
#define VLMR_ARCHIVE_HOST "codeload.github.com"
#endif

const char *const UPDATE_REPO = VLMR_UPDATE_REPO;
const char *const API_HOST = VLMR_API_HOST;
const char *const RAW_HOST = VLMR_RAW_HOST;
const char *const ARCHIVE_HOST = VLMR_ARCHIVE_HOST;

static constexpr uint64_t FIRST_CAPACITY = 65536;

static std::mutex g_timeouts_lock;
static plat_http_timeouts g_timeouts = HTTPS_TIMEOUTS;

void https_set_timeouts(const plat_http_timeouts &timeouts) {
    std::lock_guard<std::mutex> hold(g_timeouts_lock);
    g_timeouts = timeouts;
}

static plat_http_timeouts current_timeouts() {
    std::lock_guard<std::mutex> hold(g_timeouts_lock);
    return g_timeouts;
}

namespace {

// Closes what was opened, request first, on every way out of a fetch.
struct http_handles {
    plat_http_session *session = nullptr;
    plat_http_connection *connection = nullptr;
    plat_http_request *request = nullptr;
    http_handles() = default;
    http_handles(const http_handles &) = delete;
    http_handles &operator=(const http_handles &) = delete;
    ~http_handles() {
        plat_http_close_request(request);
        plat_http_close_connection(connection);
        plat_http_close_session(session);
    }
};

// The one buffer of a fetch: `capacity` bytes plus one for the terminator.
struct body_buffer {
    char *data = nullptr;
    uint64_t capacity = 0;
    body_buffer() = default;
    body_buffer(const body_buffer &) = delete;
    body_buffer &operator=(const body_buffer &) = delete;
    ~body_buffer() { std::free(data); }

    // Doubles the capacity until it holds `room`; on failure the old block stays owned here.
    bool reserve(uint64_t room) {
        if (data && room <= capacity) return true;
        uint64_t cap = capacity ? capacity : FIRST_CAPACITY;
        while (cap < room) {
            if (cap > (SIZE_MAX - 1) / 2) return false;
            cap *= 2;
        }
        void *grown = std::realloc(data, static_cast<size_t>(cap) + 1);
        if (!grown) return false;
        data = static_cast<char *>(grown);
        capacity = cap;
        return true;
    }
    char *release() {
        char *out = data;
        data = nullptr;
        return out;
    }
};

struct fetch_target {
    FILE *file;
    update_progress progress;
    uint64_t max_size;
    int64_t total;
};

using fetch_clock = std::chrono::steady_clock;

// The pace a fetch must keep: `min_rate_bytes` in every `min_rate_ms`, and a deadline for a
// small one.
struct fetch_pace {
    plat_http_timeouts limits;
    fetch_clock::time_point window_start = fetch_clock::now();
    uint64_t window_received = 0;
    fetch_clock::time_point deadline = fetch_clock::time_point::max();

    fetch_pace(const plat_http_timeouts &l, bool small) : limits(l) {
        if (small && l.small_total_ms > 0)
            deadline = window_start + std::chrono::milliseconds(l.small_total_ms);
    }
    // false when the fetch has fallen behind, with `received` bytes so far.
    bool kept(uint64_t received) {
        fetch_clock::time_point now = fetch_clock::now();
        if (now >= deadline) return false;
        if (limits.min_rate_ms <= 0 ||
            now - window_start < std::chrono::milliseconds(limits.min_rate_ms))
            return true;
        if (received - window_received < static_cast<uint64_t>(limits.min_rate_bytes)) return false;
        window_start = now;
        window_received = received;
        return true;
    }
};

} // namespace

// "host" or "host:port"; the port is 443 unless digits follow the last colon.
static void split_host(const char *host, std::string *name, unsigned *port) {
    *name = host;
    *port = 443;
    size_t colon = name->rfind(':');
    if (colon == std::string::npos || colon + 1 == name->size()) return;
    unsigned long value = 0;
    for (size_t i = colon + 1; i < name->size(); ++i) {
        char c = (*name)[i];
        if (c < '0' || c > '9') return;
        if (value <= 65536) value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    *port = value > 65535 ? 0 : static_cast<unsigned>(value); // 0: the connection refuses it
    name->resize(colon);
}

static int open_request(const char *host, const char *path, const https_extra *extra,
                        http_handles *h, char *err, size_t err_size) {
    if (!plat_http_open("vlmr-enhanced-updater", &h->session) ||
        !plat_http_set_timeouts(h->session, current_timeouts()))
        return update_say(err, err_size, "net_no_internet", plat_http_last_error());
    std::string name;
    unsigned port = 443;
    split_host(host, &name, &port);
    if (!plat_http_connect(h->session, name.c_str(), port, &h->connection))
        return update_say(err, err_size, "net_unreachable", plat_http_last_error());
    if (!plat_http_open_get(h->connection, path, &h->request))
        return update_say(err, err_size, "net_offline", plat_http_last_error());
    for (const char *const *line = extra ? extra->headers : nullptr; line && *line; ++line)
        if (!plat_http_add_header(h->request, *line))
            return update_say(err, err_size, "net_offline", plat_http_last_error());
    if (!plat_http_send(h->request))
        return update_say(err, err_size, "net_offline", plat_http_last_error());
    return 1;
}

// GitHub's answer when this address has used up its calls for the hour: 403 or 429 with
// X-RateLimit-Remaining 0. The reset time, Unix seconds, or 0 when it is something else.
static int64_t rate_limit_reset(plat_http_request *request, unsigned long status) {
    std::string remaining, reset;
    if (status != 403 && status != 429) return 0;
    if (!plat_http_header(request, "X-RateLimit-Remaining", &remaining) || remaining != "0")
        return 0;
    if (!plat_http_header(request, "X-RateLimit-Reset", &reset) || reset.empty() ||
        reset.size() > 12 || reset.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoll(reset);
}

static int check_status(plat_http_request *request, const https_extra *extra, char *err,
                        size_t err_size) {
    unsigned long status = 0;
    if (!plat_http_status(request, &status))
        return update_say(err, err_size, "net_offline", plat_http_last_error());
    if (status == 200) return 1;
    if (extra && extra->limit_reset) {
        *extra->limit_reset = rate_limit_reset(request, status);
        if (*extra->limit_reset) return update_say(err, err_size, "net_rate_limit");
    }
    if (status == 404) return update_say(err, err_size, "net_not_found");
    return update_say(err, err_size, "net_status", status);
}

// Reads the body chunk by chunk into `buf` (memory mode) or through it into the file.
static int read_body(plat_http_request *request, const fetch_target &t, fetch_pace *pace,
                     body_buffer *buf, uint64_t *received, char *err, size_t err_size) {
    for (;;) {
        size_t ready = 0;
        if (!plat_http_bytes_ready(request, &ready))
            return update_say(err, err_size, "net_broke", plat_http_last_error());
        if (ready == 0) return 1;
        if (ready > t.max_size || *received > t.max_size - ready)
            return update_say(err, err_size, "net_too_big");
        uint64_t room = t.file ? ready : *received + ready;
        if (!buf->reserve(room)) return update_say(err, err_size, "net_memory");
        char *at = t.file ? buf->data : buf->data + *received;
        size_t got = 0;
        if (!plat_http_read(request, at, ready, &got))
            return update_say(err, err_size, "net_broke", plat_http_last_error());
        if (t.file && std::fwrite(at, 1, got, t.file) != got)
            return update_say(err, err_size, "net_disk");
        *received += got;
        if (t.progress)
            t.progress(static_cast<int64_t>(*received), t.total, static_cast<int64_t>(got));
        if (!pace->kept(*received))
            return update_say(err, err_size, "net_broke", PLAT_HTTP_TIMED_OUT);
    }
}

int https_fetch(const char *host, const char *path, char **body, uint64_t *body_size, FILE *file,
                update_progress progress, uint64_t max_size, char *err, size_t err_size) {
    return https_fetch_ex(host, path, body, body_size, file, progress, max_size, nullptr, err,
                          err_size);
}

int https_fetch_ex(const char *host, const char *path, char **body, uint64_t *body_size, FILE *file,
                   update_progress progress, uint64_t max_size, const https_extra *extra, char *err,
                   size_t err_size) {
    if (body) *body = nullptr;
    if (body_size) *body_size = 0;
    if (extra && extra->limit_reset) *extra->limit_reset = 0;
    fetch_pace pace(current_timeouts(), extra && extra->small);
    http_handles h;
    if (!open_request(host, path, extra, &h, err, err_size)) return 0;
    if (!check_status(h.request, extra, err, err_size)) return 0;
    fetch_target t{file, progress, max_size, -1};
    if (!plat_http_content_length(h.request, &t.total)) t.total = -1;
    body_buffer buf;
    if (!buf.reserve(FIRST_CAPACITY)) return update_say(err, err_size, "net_memory");
    uint64_t received = 0;
    if (!read_body(h.request, t, &pace, &buf, &received, err, err_size)) return 0;
    if (t.total >= 0 && received != static_cast<uint64_t>(t.total))
        return update_say(err, err_size, "net_cut", static_cast<long long>(received),
                          static_cast<long long>(t.total));
    if (file) return 1;
    buf.data[received] = '\0';
    if (body_size) *body_size = received;
    if (body) *body = buf.release();
    return 1;
}

// Fits in `units` UTF-16 units with its terminator, and is valid UTF-8 (which alone survives
// the way there and back unchanged).
static bool address_fits(const char *text, size_t units) {
    if (!text) return false;
    std::u16string wide = plat_utf8_to_utf16(text);
    return wide.size() < units && plat_utf16_to_utf8(wide) == text;
}

// A memory-mode fetch whose host and path were handed in from outside: checked first.
static int memory_get(const char *host, const char *path, char **body, uint64_t *body_size,
                      uint64_t max_size, const https_extra *extra, char *err, size_t err_size) {
    if (body) *body = nullptr;
    if (body_size) *body_size = 0;
    if (!address_fits(host, 128) || !address_fits(path, 512))
        return update_say(err, err_size, "net_bad_address");
    return https_fetch_ex(host, path, body, body_size, nullptr, nullptr, max_size, extra, err,
                          err_size);
}

int update_https_get(const char *host, const char *path, char **body, uint64_t *body_size,
                     uint64_t max_size, char *err, size_t err_size) {
    https_extra extra{nullptr, nullptr, true};
    return memory_get(host, path, body, body_size, max_size, &extra, err, err_size);
}

int update_archive_get(const char *host, const char *path, char **body, uint64_t *body_size,
                       uint64_t max_size, char *err, size_t err_size) {
    // Held to the pace alone, as the launcher's download to a file is: an archive of many
    // megabytes may take far longer than a small file's minute on a slow line.
    https_extra extra{nullptr, nullptr, false};
    return memory_get(host, path, body, body_size, max_size, &extra, err, err_size);
}

int update_api_get(const char *host, const char *path, char **body, uint64_t *body_size,
                   uint64_t max_size, int64_t *limit_reset, char *err, size_t err_size) {
    // What GitHub asks its REST API's clients to send.
    static constexpr const char *HEADERS[] = {"Accept: application/vnd.github+json",
                                              "X-GitHub-Api-Version: 2022-11-28", nullptr};
    if (limit_reset) *limit_reset = 0;
    https_extra extra{HEADERS, limit_reset, true};
    return memory_get(host, path, body, body_size, max_size, &extra, err, err_size);
}
