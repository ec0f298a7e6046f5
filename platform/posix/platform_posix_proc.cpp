// Child processes on POSIX: a process group per child, killed when the launcher ends, however
// it ends.
#include "platform_posix_proc.h"
#include "platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

extern char **environ;

struct plat_process {
    pid_t pid;
    int pipe_fd;
    int reaped;
    int exit_code;
};

// Process groups of running children, read by the signal handler: atomics, no locks.
static constexpr int MAX_GROUPS = 64;
static std::atomic<pid_t> g_groups[MAX_GROUPS];
static struct sigaction g_old_actions[3];
static constexpr int KILL_SIGNALS[3] = {SIGINT, SIGTERM, SIGHUP};

// The file to remove on the way out, read by the signal handler: written only while the flag
// is clear.
static char g_leftover[4096];
static std::atomic<bool> g_leftover_set{false};

static void kill_groups() {
    for (auto &g : g_groups) {
        pid_t pgid = g.load();
        if (pgid > 0) kill(-pgid, SIGKILL);
    }
    if (g_leftover_set.exchange(false)) unlink(g_leftover);
}

// A window told to close by a signal ends within this many seconds even when its loop can no
// longer take the quit event (a display gone under it): SIGALRM's default then ends it.
static constexpr unsigned KILL_GRACE_S = 5;

// Ends every child, then lets the signal do what it did before (SDL's quit event, or the
// default end of the process).
static void on_kill_signal(int sig) {
    kill_groups();
    for (int i = 0; i < 3; ++i) {
        if (KILL_SIGNALS[i] != sig) continue;
        const struct sigaction &old = g_old_actions[i];
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler != SIG_DFL &&
            old.sa_handler != SIG_IGN) {
            old.sa_handler(sig);
            alarm(KILL_GRACE_S);
            return;
        }
        if (old.sa_handler == SIG_IGN) return;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// SIGKILL or a crash ends the launcher without a handler: a watchdog process, told each
// child's group through a socket whose only other end is the launcher's, kills the groups
// still recorded when that socket closes. Both fields belong to whoever holds the lock; a
// forked copy of the launcher (a test's) starts a watchdog of its own.
static std::mutex g_watch_lock;
static int g_watch_fd = -1;
static pid_t g_watch_owner = 0;

// A descriptor of the launcher's as a number above 0-2 (the same one when it is already),
// or -1. A launcher started with standard input or output closed gets its pipes and sockets
// there; a child's setup that writes /dev/null or a pipe over 0-2 would replace them.
// Async-signal-safe.
static int above_std(int fd) {
    if (fd > STDERR_FILENO) return fd;
    return fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
}

// The watchdog's whole life; async-signal-safe calls only, being a fork of a process with
// threads. It leaves the launcher's group (a terminal's Ctrl-C is the launcher's to handle)
// and holds none of its files but the socket, so nothing waits on it for an end of file.
[[noreturn]] static void watch_groups(int fd) {
    setpgid(0, 0);
    for (int sig : KILL_SIGNALS) signal(sig, SIG_IGN);
    fd = above_std(fd);
    if (fd < 0) _exit(1);
    int null_fd = open("/dev/null", O_RDWR);
    for (int std_fd = 0; std_fd < 3 && null_fd >= 0; ++std_fd) dup2(null_fd, std_fd);
    if (fd != 3 && dup2(fd, 3) < 0) _exit(1);
    close_range(4, ~0U, 0);
    pid_t groups[MAX_GROUPS] = {};
    int32_t message;
    for (;;) {
        ssize_t n = recv(3, &message, sizeof message, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof message)) break;
        pid_t from = message > 0 ? 0 : -message, to = message > 0 ? message : 0;
        for (pid_t &g : groups)
            if (g == from) {
                g = to;
                break;
            }
    }
    for (pid_t g : groups)
        if (g > 0) kill(-g, SIGKILL);
    _exit(0);
}

static int start_watchdog() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) watch_groups(fds[0]);
    close(fds[0]);
    if (pid < 0) {
        close(fds[1]);
        return -1;
    }
    // The launcher's end, too, stays off 0-2, where a stray write to standard output would
    // reach the watchdog as a group to kill.
    int fd = above_std(fds[1]);
    if (fd != fds[1]) close(fds[1]);
    return fd;
}

// One message a group: positive when it starts, negative when it is forgotten. Never blocks
// and never raises SIGPIPE: a watchdog that is gone costs only its protection.
static void tell_watchdog(int32_t message) {
    std::lock_guard<std::mutex> hold(g_watch_lock);
    if (g_watch_owner != getpid()) {
        if (g_watch_fd >= 0) close(g_watch_fd);
        g_watch_fd = start_watchdog();
        g_watch_owner = getpid();
    }
    if (g_watch_fd < 0) return;
    ssize_t n;
    do n = send(g_watch_fd, &message, sizeof message, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
}

static void install_kill_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 3; ++i) {
            struct sigaction sa = {};
            sa.sa_handler = on_kill_signal;
            sigemptyset(&sa.sa_mask);
            sigaction(KILL_SIGNALS[i], &sa, &g_old_actions[i]);
            // A signal the launcher was told to ignore stays ignored.
            if (g_old_actions[i].sa_handler == SIG_IGN)
                sigaction(KILL_SIGNALS[i], &g_old_actions[i], nullptr);
        }
        std::atexit(kill_groups);
    });
}

static void remember_group(pid_t pgid) {
    tell_watchdog(pgid);
    for (auto &g : g_groups) {
        pid_t expected = 0;
        if (g.compare_exchange_strong(expected, pgid)) return;
    }
}

static void forget_group(pid_t pgid) {
    tell_watchdog(-pgid);
    for (auto &g : g_groups) {
        pid_t expected = pgid;
        if (g.compare_exchange_strong(expected, 0)) return;
    }
}

static std::vector<std::string> current_environment() {
    std::vector<std::string> env;
    for (char **e = environ; e && *e; ++e) env.emplace_back(*e);
    return env;
}

// What every child starts with: no blocked signals, SIGPIPE's default, and an input that
// ends at once (a child reading the launcher's terminal would be stopped for ever, being in a
// background process group). Async-signal-safe calls only.
static void child_defaults() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
    if (null_fd > STDERR_FILENO) close(null_fd);
}

// Only async-signal-safe calls between fork and exec: the parent may have other threads.
[[noreturn]] static void exec_child(const char *const *argv, char *const *envp, const char *folder,
                                    int out_fd, int err_fd, pid_t parent) {
    setpgid(0, 0);
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the request took effect.
    if (getppid() != parent) _exit(127);
#else
    (void)parent;
#endif
    out_fd = above_std(out_fd);
    if (out_fd >= 0) {
        child_defaults();
        dup2(out_fd, STDOUT_FILENO);
        dup2(out_fd, STDERR_FILENO);
        close(out_fd);
        if (!folder || chdir(folder) == 0) execvpe(argv[0], const_cast<char *const *>(argv), envp);
    }
    int e = errno;
    ssize_t ignored = write(err_fd, &e, sizeof e);
    (void)ignored;
    _exit(127);
}

// The child reports a failed chdir or exec through a close-on-exec pipe: nothing read
// means the exec succeeded.
static int exec_error(int err_fd) {
    int e = 0;
    ssize_t n;
    do n = read(err_fd, &e, sizeof e);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof e) ? e : 0;
}

plat_process *plat_proc_start(const char *const *argv, const char *const *extra_env,
                              const char *folder) {
    if (!argv || !argv[0]) {
        errno = EINVAL;
        return nullptr;
    }
    std::vector<std::string> env = plat_env_merge(extra_env, current_environment(), false);
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    auto *p = new (std::nothrow) plat_process{-1, -1, 0, -1};
    int out[2], err[2];
    if (!p || pipe2(out, O_CLOEXEC) != 0) {
        delete p;
        return nullptr;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]), close(out[1]);
        delete p;
        return nullptr;
    }
    install_kill_handlers();
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) exec_child(argv, envp.data(), folder, out[1], err[1], parent);
    int fork_errno = errno;
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]), close(err[0]);
        delete p;
        errno = fork_errno;
        return nullptr;
    }
    setpgid(pid, pid); // also here, so the group exists before anyone signals it
    remember_group(pid);
    int e = exec_error(err[0]);
    close(err[0]);
    if (e != 0) {
        waitpid(pid, nullptr, 0);
        forget_group(pid);
        close(out[0]);
        delete p;
        errno = e;
        return nullptr;
    }
    fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
    p->pid = pid;
    p->pipe_fd = out[0];
    return p;
}

long plat_proc_waiting(plat_process *p) {
    struct pollfd pfd = {p->pipe_fd, POLLIN, 0};
    int r;
    do r = poll(&pfd, 1, 0);
    while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    if (r == 0) return 0;
    if (pfd.revents & POLLIN) {
        int n = 0;
        if (ioctl(p->pipe_fd, FIONREAD, &n) != 0) return -1;
        return n > 0 ? n : -1; // readable with nothing in it: the writers are gone
    }
    return -1;
}

long plat_proc_await(plat_process *p, int ms) {
    struct pollfd pfd = {p->pipe_fd, POLLIN, 0};
    // A signal cuts the wait short; the caller's loop simply asks again.
    if (poll(&pfd, 1, ms < 0 ? 0 : ms) < 0 && errno != EINTR) return -1;
    return plat_proc_waiting(p);
}

long plat_proc_read(plat_process *p, char *buf, long size) {
    ssize_t n;
    do n = read(p->pipe_fd, buf, static_cast<size_t>(size));
    while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<long>(n) : 0;
}

static int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

static void reap(plat_process *p, int status, bool known) {
    p->reaped = 1;
    p->exit_code = known ? exit_code_of(status) : -1;
}

int plat_proc_ended(plat_process *p) {
    if (p->reaped) return 1;
    int status = 0;
    pid_t r = waitpid(p->pid, &status, WNOHANG);
    if (r == p->pid) reap(p, status, true);
    if (r < 0 && errno != EINTR) reap(p, 0, false);
    return p->reaped;
}

int plat_proc_wait(plat_process *p) {
    while (!p->reaped) {
        int status = 0;
        pid_t r = waitpid(p->pid, &status, 0);
        if (r == p->pid) reap(p, status, true);
        if (r < 0 && errno != EINTR) reap(p, 0, false);
    }
    return p->exit_code;
}

pid_t plat_proc_pid(const plat_process *p) {
    return p->pid;
}

void plat_proc_free(plat_process *p) {
    if (!p) return;
    close(p->pipe_fd);
    forget_group(p->pid);
    delete p;
}

// The grandchild runs the program in a session of its own; the child ends at once, so no
// zombie is left behind and nothing ties the program to the launcher.
[[noreturn]] static void exec_detached(const char *const *argv, const char *folder, int out_fd,
                                       int err_fd) {
    if (fork() != 0) _exit(0);
    setsid();
    if (out_fd >= 0) out_fd = above_std(out_fd);
    child_defaults();
    if (out_fd >= 0) {
        dup2(out_fd, STDOUT_FILENO);
        dup2(out_fd, STDERR_FILENO);
    }
    if (!folder || chdir(folder) == 0) execvp(argv[0], const_cast<char *const *>(argv));
    int e = errno;
    ssize_t ignored = write(err_fd, &e, sizeof e);
    (void)ignored;
    _exit(127);
}

// A log kept from run to run, opened as the other writers open their files: never through a
// link and never waiting on a FIFO. What isn't a file of its own there (a link, a FIFO, a
// device) is removed and the log started afresh; a folder there fails, as an unwritable file.
static int open_log(const char *path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
    }
    if (fd >= 0) close(fd);
    if (lstat(path, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) errno = EISDIR;
        return -1;
    }
    if (unlink(path) != 0) return -1;
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
}

int plat_spawn_detached(const char *const *argv, const char *folder, const char *output) {
    if (!argv || !argv[0]) {
        errno = EINVAL;
        return 0;
    }
    int out_fd = -1;
    if (output) {
        out_fd = open_log(output);
        if (out_fd < 0) return 0;
    }
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) {
        if (out_fd >= 0) close(out_fd);
        return 0;
    }
    pid_t pid = fork();
    if (pid == 0) exec_detached(argv, folder, out_fd, err[1]);
    int fork_errno = errno;
    if (out_fd >= 0) close(out_fd);
    close(err[1]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    int e = pid < 0 ? fork_errno : exec_error(err[0]);
    close(err[0]);
    if (e != 0) {
        errno = e;
        return 0;
    }
    return 1;
}

// A new session already leaves every group the launcher was started in.
int plat_spawn_updater(const char *const *argv, const char *folder, const char *output) {
    return plat_spawn_detached(argv, folder, output);
}

void plat_remove_on_exit(const char *path) {
    g_leftover_set = false;
    if (!path || std::strlen(path) >= sizeof g_leftover) return;
    install_kill_handlers();
    std::memcpy(g_leftover, path, std::strlen(path) + 1);
    g_leftover_set = true;
}

unsigned long plat_self_pid() {
    return static_cast<unsigned long>(getpid());
}
