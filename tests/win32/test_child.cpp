// A child program for the Windows platform tests. The first argument says what it does:
//   echo ARGS...        each further argument on a line of its own, after ">", as UTF-8
//   lines N             N numbered lines
//   exit N              nothing printed, a short wait, then exit code N
//   env NAME            every environment entry whose name is NAME in any letter case
//   cwd                 the working folder
//   sleep MS            waits, then exits with 0
//   tree FILE           starts "sleep 600000" as its own child, writes that child's process
//                       number into FILE, then waits as long: far longer than a test waits
//                       for them to be gone
//   launcher FILE       stands in for the launcher: starts "tree FILE" through the platform
//                       layer (inside its job), then waits to be killed
//   hold NAME MS [FILE] claims the single-instance NAME, prints "held" or "taken", then waits
//                       MS, or with FILE until that file exists (at most MS)
//   streams FILE        writes into FILE "seen" when what the launcher writes on its standard
//                       streams would be read (plat_console_attach), "nowhere" when not
//   detached PROGRAM ARGS...  starts PROGRAM with ARGS as Explorer starts a program a file was
//                       dropped on (no standard streams, no console), waits for it and ends
//                       with its exit code
//   listen NAME N       claims NAME and watches it as the launcher does, prints "held", then
//                       for each of N requests "raise" or "drop PATH", and ends
//   lock FILE SHARE [UNTIL]  opens FILE as another program may hold a player's file: SHARE
//                       "none" (read and write, shared with nobody) or "read" (read, others
//                       may read too); prints "locked" (or "failed N"), then holds it until
//                       the file UNTIL exists, or until it is killed
//   console PID FILE    writes into FILE "own" when its console is one the process PID is
//                       not attached to, "shared" when PID is attached to it, "none" without
//   borrowed FILE       stands in for a launcher started from a console: takes a console,
//                       starts "console <its own PID> FILE" with plat_spawn_detached and no
//                       output file, and waits until FILE exists
//   trust FILE          adds the PEM certificate FILE to the machine's root store (Wine reads
//                       the root store once per process, so this runs before the tests)
#include "platform.h"

#include <windows.h>

#include <shellapi.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

static std::string utf8(const wchar_t *w) {
    std::u16string s(reinterpret_cast<const char16_t *>(w));
    return plat_utf16_to_utf8(s);
}

static std::vector<std::string> arguments() {
    int n = 0;
    wchar_t **w = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> args;
    for (int i = 0; w && i < n; ++i) args.push_back(utf8(w[i]));
    LocalFree(w);
    return args;
}

static bool same_name_nocase(const std::wstring &entry, const std::wstring &name) {
    if (entry.size() <= name.size() || entry[name.size()] != L'=') return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::towupper(entry[i]) != std::towupper(name[i])) return false;
    return true;
}

static int print_env(const std::string &name) {
    std::u16string n16 = plat_utf8_to_utf16(name);
    std::wstring wname(n16.begin(), n16.end());
    wchar_t *block = GetEnvironmentStringsW();
    for (const wchar_t *e = block; e && *e; e += wcslen(e) + 1)
        if (same_name_nocase(e, wname)) std::printf("%s\n", utf8(e).c_str());
    FreeEnvironmentStringsW(block);
    return 0;
}

// Ten minutes: the processes of a tree outlive any wait of a test for their end.
constexpr DWORD LONG_MS = 600000;

// Waits until `file` exists, at most `ms`.
static void wait_for_file(const std::string &file, DWORD ms) {
    for (DWORD waited = 0; waited < ms && !plat_exists(file.c_str()); waited += 10) Sleep(10);
}

static int start_tree(const std::string &self, const std::string &file) {
    std::string line = "\"" + self + "\" sleep " + std::to_string(LONG_MS);
    std::u16string l16 = plat_utf8_to_utf16(line);
    std::wstring wline(l16.begin(), l16.end());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, wline.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi))
        return 2;
    FILE *f = plat_fopen(file.c_str(), "wb");
    if (!f) return 3;
    std::fprintf(f, "%lu", static_cast<unsigned long>(pi.dwProcessId));
    std::fclose(f);
    Sleep(LONG_MS);
    return 0;
}

static int detached(const std::vector<std::string> &argv) {
    std::vector<const char *> args;
    for (const std::string &a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    std::wstring line;
    for (char16_t c : plat_utf8_to_utf16(plat_win_command_line(args.data())))
        line.push_back(static_cast<wchar_t>(c));
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &si, &pi))
        return 200;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 201;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

static void no_wake() {}

static int listen(const std::string &name, int requests) {
    if (!plat_instance_claim(name.c_str()) || !plat_instance_watch(no_wake)) {
        std::printf("taken\n");
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    // As long as a test may wait, and no longer.
    for (int waited = 0; requests > 0 && waited < 120000; waited += 10) {
        std::string path;
        if (!plat_instance_poll(&path)) {
            Sleep(10);
            continue;
        }
        std::printf("%s\n", path.empty() ? "raise" : ("drop " + path).c_str());
        std::fflush(stdout);
        --requests;
    }
    return requests == 0 ? 0 : 2;
}

static int launcher(const std::string &self, const std::string &file) {
    const char *argv[] = {self.c_str(), "tree", file.c_str(), nullptr};
    plat_process *p = plat_proc_start(argv, nullptr, nullptr);
    if (!p) return 2;
    std::printf("started\n");
    std::fflush(stdout);
    Sleep(LONG_MS);
    return 0;
}

static int lock(const std::string &file, const std::string &share, const std::string &until) {
    bool none = share == "none";
    if (!none && share != "read") return 2;
    std::u16string f16 = plat_utf8_to_utf16(file);
    std::wstring wfile(f16.begin(), f16.end());
    HANDLE h = CreateFileW(wfile.c_str(), none ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                           none ? 0 : FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::printf("failed %lu\n", GetLastError());
        return 3;
    }
    struct closer {
        void operator()(void *handle) const { CloseHandle(handle); }
    };
    std::unique_ptr<void, closer> held(h);
    std::printf("locked\n");
    std::fflush(stdout);
    if (until.empty())
        Sleep(LONG_MS);
    else
        wait_for_file(until, LONG_MS);
    return 0;
}

// Adds a PEM certificate to the local machine's root store.
static int trust(const std::string &file) {
    FILE *f = plat_fopen(file.c_str(), "rb");
    if (!f) return 2;
    std::string pem;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) pem.append(buf, n);
    std::fclose(f);
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                              nullptr))
        return 3;
    std::string der(size, '\0');
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER,
                              reinterpret_cast<BYTE *>(der.data()), &size, nullptr, nullptr))
        return 3;
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!store) return 4;
    PCCERT_CONTEXT cert = nullptr;
    BOOL ok = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                               reinterpret_cast<const BYTE *>(der.data()), size,
                                               CERT_STORE_ADD_REPLACE_EXISTING, &cert);
    if (cert) CertFreeCertificateContext(cert);
    CertCloseStore(store, 0);
    return ok ? 0 : 5;
}

static int borrowed(const std::string &self, const std::string &file) {
    // Started by the tests without a window, it has a console already, only an unseen one.
    DWORD attached[4];
    if (GetConsoleProcessList(attached, 4) == 0 && !AllocConsole()) return 2;
    std::string pid = std::to_string(GetCurrentProcessId());
    const char *argv[] = {self.c_str(), "console", pid.c_str(), file.c_str(), nullptr};
    if (!plat_spawn_detached(argv, nullptr, nullptr)) return 3;
    wait_for_file(file, LONG_MS);
    return 0;
}

static int console(DWORD other, const std::string &file) {
    const char *answer = "none";
    DWORD list[64];
    DWORD n = GetConsoleProcessList(list, 64);
    if (GetConsoleWindow() != nullptr || n > 0) {
        answer = "own";
        for (DWORD i = 0; i < n && i < 64; ++i)
            if (list[i] == other) answer = "shared";
    }
    std::u16string wide = plat_utf8_to_utf16(file);
    FILE *out = _wfopen(reinterpret_cast<const wchar_t *>(wide.c_str()), L"w");
    if (!out) return 1;
    std::fputs(answer, out);
    return std::fclose(out) == 0 ? 0 : 1;
}

int main() {
    std::vector<std::string> a = arguments();
    std::string mode = a.size() > 1 ? a[1] : "";
    auto number = [&](size_t i) { return a.size() > i ? std::atoi(a[i].c_str()) : 0; };
    if (mode == "echo") {
        for (size_t i = 2; i < a.size(); ++i) std::printf(">%s\n", a[i].c_str());
        return 0;
    }
    if (mode == "lines") {
        for (int i = 0; i < number(2); ++i) std::printf("line %d\n", i);
        return 0;
    }
    if (mode == "exit") {
        Sleep(200);
        return number(2);
    }
    if (mode == "env" && a.size() > 2) return print_env(a[2]);
    if (mode == "cwd") {
        std::string cwd;
        plat_get_cwd(&cwd);
        std::printf("%s\n", cwd.c_str());
        return 0;
    }
    if (mode == "sleep") {
        Sleep(static_cast<DWORD>(number(2)));
        return 0;
    }
    if (mode == "trust" && a.size() > 2) return trust(a[2]);
    if (mode == "borrowed" && a.size() > 2) return borrowed(a[0], a[2]);
    if (mode == "console" && a.size() > 3) return console(static_cast<DWORD>(number(2)), a[3]);
    if (mode == "tree" && a.size() > 2) return start_tree(a[0], a[2]);
    if (mode == "launcher" && a.size() > 2) return launcher(a[0], a[2]);
    if (mode == "lock" && a.size() > 3) return lock(a[2], a[3], a.size() > 4 ? a[4] : "");
    if (mode == "detached" && a.size() > 2) return detached({a.begin() + 2, a.end()});
    if (mode == "streams" && a.size() > 2) {
        int seen = plat_console_attach();
        FILE *f = plat_fopen(a[2].c_str(), "wb");
        if (!f) return 3;
        std::fputs(seen ? "seen" : "nowhere", f);
        std::fclose(f);
        return 0;
    }
    if (mode == "listen" && a.size() > 3) return listen(a[2], static_cast<int>(number(3)));
    if (mode == "hold" && a.size() > 3) {
        std::printf("%s\n", plat_instance_claim(a[2].c_str()) ? "held" : "taken");
        std::fflush(stdout);
        if (a.size() > 4)
            wait_for_file(a[4], static_cast<DWORD>(number(3)));
        else
            Sleep(static_cast<DWORD>(number(3)));
        return 0;
    }
    return 100;
}
