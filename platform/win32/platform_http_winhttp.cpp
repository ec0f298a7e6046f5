// The HTTP contract on WinHTTP, in its blocking mode: the player's proxy settings, the system's
// trust store, certificate checks always on, redirects followed but never from https to http.
#include "platform.h"
#include "platform_http.h"
#include "win32_text.h"

#include <windows.h>

#include <winhttp.h>

#include <cstdlib>
#include <new>
#include <string>

const unsigned long PLAT_HTTP_TIMED_OUT = ERROR_WINHTTP_TIMEOUT;

static thread_local unsigned long g_error = 0;

static int fail() {
    g_error = GetLastError();
    return 0;
}

static int fail_with(unsigned long code) {
    g_error = code;
    return 0;
}

unsigned long plat_http_last_error() {
    return g_error;
}

// The three levels are WinHTTP handles; the structs give them distinct types, and the session
// keeps the proxy settings it was opened with.
struct plat_http_session {
    HINTERNET h;
    DWORD access;
};
struct plat_http_connection {
    HINTERNET h;
};
struct plat_http_request {
    HINTERNET h;
};

// For the tests: the WinHTTP access type of a session.
unsigned long win_http_session_access(const plat_http_session *session) {
    return session->access;
}

// Windows 8.1 and later; older headers lack it.
#ifndef WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
#define WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY 4
#endif

// The player's proxy settings, automatic configuration (PAC) included, as browsers use them;
// the default kind reads only the machine-wide WinHTTP setting, which most players never set.
// Windows before 8.1 refuses the automatic kind and gets the default one.
static HINTERNET open_session(const wchar_t *agent, DWORD *access) {
    *access = WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY;
    HINTERNET h = WinHttpOpen(agent, *access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (h || GetLastError() != ERROR_INVALID_PARAMETER) return h;
    *access = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
    return WinHttpOpen(agent, *access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
}

int plat_http_open(const char *user_agent, plat_http_session **session) {
    *session = nullptr;
    DWORD access = 0;
    HINTERNET h = open_session(win_wide(user_agent).c_str(), &access);
    if (!h) return fail();
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    if (!WinHttpSetOption(h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy)) {
        fail();
        WinHttpCloseHandle(h);
        return 0;
    }
    auto *s = new (std::nothrow) plat_http_session{h, access};
    if (!s) {
        WinHttpCloseHandle(h);
        return fail_with(ERROR_NOT_ENOUGH_MEMORY);
    }
    *session = s;
    return 1;
}

int plat_http_set_timeouts(plat_http_session *session, const plat_http_timeouts &t) {
    if (t.resolve_ms <= 0 || t.connect_ms <= 0 || t.send_ms <= 0 || t.receive_ms <= 0)
        return fail_with(ERROR_INVALID_PARAMETER);
    return WinHttpSetTimeouts(session->h, t.resolve_ms, t.connect_ms, t.send_ms, t.receive_ms)
               ? 1
               : fail();
}

#if defined(VLMR_TRUST_TEST_CA) && VLMR_TRUST_TEST_CA
// Test builds only: "host:port:address:port" entries separated by blanks send a host to the
// tests' own server. The address must be a name the server's certificate holds.
static void test_route(std::string *host, unsigned *port) {
    std::string map;
    if (!plat_get_env("VLMR_TEST_CONNECT_TO", &map)) return;
    std::string from = *host + ":" + std::to_string(*port) + ":";
    for (size_t at = 0; at < map.size();) {
        size_t end = map.find(' ', at);
        if (end == std::string::npos) end = map.size();
        std::string entry = map.substr(at, end - at);
        size_t colon = entry.rfind(':');
        if (entry.starts_with(from) && colon > from.size()) {
            *host = entry.substr(from.size(), colon - from.size());
            *port = static_cast<unsigned>(std::strtoul(entry.c_str() + colon + 1, nullptr, 10));
            return;
        }
        at = end + 1;
    }
}
#else
static void test_route(std::string *, unsigned *) {}
#endif

int plat_http_connect(plat_http_session *session, const char *host, unsigned port,
                      plat_http_connection **connection) {
    *connection = nullptr;
    if (!host || !*host || port == 0 || port > 65535) return fail_with(ERROR_INVALID_PARAMETER);
    std::string name = host;
    test_route(&name, &port);
    HINTERNET h =
        WinHttpConnect(session->h, win_wide(name).c_str(), static_cast<INTERNET_PORT>(port), 0);
    if (!h) return fail();
    auto *c = new (std::nothrow) plat_http_connection{h};
    if (!c) {
        WinHttpCloseHandle(h);
        return fail_with(ERROR_NOT_ENOUGH_MEMORY);
    }
    *connection = c;
    return 1;
}

int plat_http_open_get(plat_http_connection *connection, const char *path,
                       plat_http_request **request) {
    *request = nullptr;
    if (!path || path[0] != '/') return fail_with(ERROR_INVALID_PARAMETER);
    HINTERNET h =
        WinHttpOpenRequest(connection->h, L"GET", win_wide(path).c_str(), nullptr,
                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    if (!h) return fail();
    auto *r = new (std::nothrow) plat_http_request{h};
    if (!r) {
        WinHttpCloseHandle(h);
        return fail_with(ERROR_NOT_ENOUGH_MEMORY);
    }
    *request = r;
    return 1;
}

int plat_http_add_header(plat_http_request *request, const char *line) {
    std::wstring wide = win_wide(line);
    return WinHttpAddRequestHeaders(request->h, wide.c_str(), static_cast<DWORD>(-1L),
                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)
               ? 1
               : fail();
}

int plat_http_header(plat_http_request *request, const char *name, std::string *value) {
    wchar_t text[256];
    DWORD size = sizeof text;
    std::wstring wide = win_wide(name);
    if (!WinHttpQueryHeaders(request->h, WINHTTP_QUERY_CUSTOM, wide.c_str(), text, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return 0;
    *value = win_utf8(std::wstring_view(text, size / sizeof(wchar_t)));
    return 1;
}

int plat_http_send(plat_http_request *request) {
    if (!WinHttpSendRequest(request->h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                            0, 0, 0))
        return fail();
    return WinHttpReceiveResponse(request->h, nullptr) ? 1 : fail();
}

int plat_http_status(plat_http_request *request, unsigned long *status) {
    DWORD code = 0, size = sizeof code;
    if (!WinHttpQueryHeaders(request->h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX))
        return fail();
    *status = code;
    return 1;
}

// Read as text, so that lengths beyond 32 bits come through whole.
int plat_http_content_length(plat_http_request *request, int64_t *length) {
    wchar_t text[32];
    DWORD size = sizeof text;
    if (!WinHttpQueryHeaders(request->h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                             text, &size, WINHTTP_NO_HEADER_INDEX))
        return 0;
    wchar_t *end = nullptr;
    long long n = std::wcstoll(text, &end, 10);
    if (end == text || *end != L'\0' || n < 0) return 0;
    *length = n;
    return 1;
}

int plat_http_bytes_ready(plat_http_request *request, size_t *count) {
    DWORD ready = 0;
    *count = 0;
    if (!WinHttpQueryDataAvailable(request->h, &ready)) return fail();
    *count = ready;
    return 1;
}

int plat_http_read(plat_http_request *request, void *buffer, size_t count, size_t *got) {
    *got = 0;
    DWORD n = 0;
    DWORD want = count > 0x7fffffff ? 0x7fffffff : static_cast<DWORD>(count);
    if (!WinHttpReadData(request->h, buffer, want, &n)) return fail();
    *got = n;
    return 1;
}

void plat_http_close_request(plat_http_request *request) {
    if (!request) return;
    WinHttpCloseHandle(request->h);
    delete request;
}

void plat_http_close_connection(plat_http_connection *connection) {
    if (!connection) return;
    WinHttpCloseHandle(connection->h);
    delete connection;
}

void plat_http_close_session(plat_http_session *session) {
    if (!session) return;
    WinHttpCloseHandle(session->h);
    delete session;
}
