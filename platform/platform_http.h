// HTTPS GET behind a small contract, shaped like the system HTTP layers (WinHTTP): a session,
// a connection to host:port, one request, then "how many bytes are ready" and "read them".
// Hosts and paths are UTF-8. Results are 1 success, 0 failure; after a failure,
// plat_http_last_error() gives the library's numeric code for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct plat_http_timeouts {
    int resolve_ms; // finding the host's address
    int connect_ms; // opening the connection
    int send_ms;    // sending the request
    int receive_ms; // waiting for any part of the answer
    // Kept by the fetch logic, not the system; 0 turns each off. A server that sends a byte
    // now and then passes every wait above, so a fetch also ends when it gets fewer than
    // `min_rate_bytes` in `min_rate_ms`, and a small one (a version file, the release list)
    // when it takes longer than `small_total_ms` in all.
    int min_rate_bytes;
    int min_rate_ms;
    int small_total_ms;
};

// What every fetch uses unless a test lowers it (see https_set_timeouts): at least 1 KiB a
// second over a minute, and a minute for a small fetch.
constexpr plat_http_timeouts HTTPS_TIMEOUTS = {8000, 8000, 15000, 60000, 60 * 1024, 60000, 60000};

// The code plat_http_last_error() gives for a time-out, which a fetch that is too slow gives too.
extern const unsigned long PLAT_HTTP_TIMED_OUT;

struct plat_http_session;    // a user agent with the system's proxy settings and time-outs
struct plat_http_connection; // a host and port of a session; no traffic yet
struct plat_http_request;    // one GET over TLS

int plat_http_open(const char *user_agent, plat_http_session **session);
int plat_http_set_timeouts(plat_http_session *session, const plat_http_timeouts &timeouts);
int plat_http_connect(plat_http_session *session, const char *host, unsigned port,
                      plat_http_connection **connection);
// `path` begins with "/" and may carry a query. The server's certificate and name are always
// verified; redirects are followed, to https only.
int plat_http_open_get(plat_http_connection *connection, const char *path,
                       plat_http_request **request);
// Adds a request header, "Name: value", before the request is sent.
int plat_http_add_header(plat_http_request *request, const char *line);
// Sends the request and waits for the headers of the final answer.
int plat_http_send(plat_http_request *request);
int plat_http_status(plat_http_request *request, unsigned long *status);
// 1 and the value of the final answer's header `name` (any letter case); 0 when it has none.
int plat_http_header(plat_http_request *request, const char *name, std::string *value);
// 1 and the announced length; 0 when the server announced none.
int plat_http_content_length(plat_http_request *request, int64_t *length);
// Waits until body bytes are ready and gives their count; 0 means the body has ended. A body
// that ends before its announced length ends like any other: the caller compares the counts.
int plat_http_bytes_ready(plat_http_request *request, size_t *count);
// Reads at most `count` ready bytes; *got is at least 1 after bytes_ready gave a count.
int plat_http_read(plat_http_request *request, void *buffer, size_t count, size_t *got);
// Each accepts null.
void plat_http_close_request(plat_http_request *request);
void plat_http_close_connection(plat_http_connection *connection);
void plat_http_close_session(plat_http_session *session);
// The code of this thread's last failed call above.
unsigned long plat_http_last_error();

// Defined by the fetch logic (update_https.cpp): the time-outs that every later fetch of the
// process hands to plat_http_set_timeouts. Only tests change them, before their fetches start.
void https_set_timeouts(const plat_http_timeouts &timeouts);
