// The platform contract on Linux and other POSIX systems.
#include "platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

// errno already holds the cause; plat_last_error reads it back.
static int fail() {
    return 0;
}

// Reading opens without blocking and takes regular files only: a FIFO at a fixed path would
// otherwise hold the caller until some writer came, and a folder or a device is no file to
// read. The descriptor blocks again once it is known to be a file.
static FILE *open_for_reading(const char *path, const char *mode) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(), nullptr;
    struct stat st {};
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    int flags = regular ? fcntl(fd, F_GETFL) : -1;
    if (!regular || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        int error = regular ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = error;
        return fail(), nullptr;
    }
    FILE *f = fdopen(fd, mode);
    if (!f) {
        int error = errno;
        close(fd);
        errno = error;
        fail();
    }
    return f;
}

FILE *plat_fopen(const char *path, const char *mode) {
    if (mode && mode[0] == 'r' && !std::strchr(mode, '+')) return open_for_reading(path, mode);
    FILE *f = std::fopen(path, mode);
    if (!f) fail();
    return f;
}

FILE *plat_fopen_new(const char *path, const char *mode) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return fail(), nullptr;
    FILE *f = fdopen(fd, mode);
    if (!f) {
        int error = errno;
        close(fd);
        unlink(path);
        errno = error;
        fail();
    }
    return f;
}

FILE *plat_fopen_fresh(const char *path, const char *mode) {
    if (unlink(path) != 0 && errno != ENOENT) return fail(), nullptr;
    // O_EXCL also refuses a link or a FIFO that someone put back since the unlink.
    return plat_fopen_new(path, mode);
}

int plat_path_kind(const char *path) {
    struct stat st;
    if (lstat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    return S_ISREG(st.st_mode) ? 1 : 2;
}

int plat_file_opens(const char *path) {
    FILE *f = plat_fopen(path, "rb");
    if (!f) return 0;
    std::fclose(f);
    return 1;
}

int plat_exists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 ? 1 : fail();
}

int plat_is_dir(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) return fail();
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

int plat_file_size(const char *path, int64_t *size) {
    struct stat st;
    if (stat(path, &st) != 0) return fail();
    *size = static_cast<int64_t>(st.st_size);
    return 1;
}

int plat_file_time(const char *path, int64_t *time_ns) {
    struct stat st;
    if (stat(path, &st) != 0) return fail();
    *time_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return 1;
}

// The rename itself lives in the folder's entries, which have a sync of their own. Some file
// systems can't sync a folder; the rename has happened all the same.
static void sync_folder_of(const char *path) {
    std::string folder(path);
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

int plat_rename(const char *from, const char *to) {
    if (std::rename(from, to) != 0) return fail();
    sync_folder_of(to);
    return 1;
}

// The plain way, where the kernel can't copy between these two files itself.
static int copy_by_reading(int in, int out) {
    std::unique_ptr<char[]> buf(new (std::nothrow) char[1 << 20]);
    if (!buf) return fail();
    for (;;) {
        ssize_t n = read(in, buf.get(), 1 << 20);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail();
        if (n == 0) return 1;
        for (ssize_t at = 0; at < n;) {
            ssize_t w = write(out, buf.get() + at, static_cast<size_t>(n - at));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return fail();
            at += w;
        }
    }
}

int plat_file_copy(FILE *in, FILE *out) {
    if (std::fflush(out) != 0) return fail();
    int from = fileno(in), to = fileno(out);
    for (;;) {
        ssize_t n = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n > 0) continue;
        if (n == 0) return 1;
        if (errno == EINTR) continue;
        // both offsets have moved past what was copied, so reading goes on from there
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            return copy_by_reading(from, to);
        return fail();
    }
}

int plat_file_sync(FILE *f) {
    if (std::fflush(f) != 0) return fail();
    return fsync(fileno(f)) == 0 ? 1 : fail();
}

int plat_make_dir(const char *path) {
    if (mkdir(path, 0777) == 0) return 1;
    if (errno == EEXIST && plat_is_dir(path)) return 1;
    return fail();
}

int plat_make_runnable(const char *path) {
    return chmod(path, 0755) == 0 ? 1 : fail();
}

int plat_delete(const char *path) {
    return unlink(path) == 0 ? 1 : fail();
}

int plat_delete_dir(const char *path) {
    return rmdir(path) == 0 ? 1 : fail();
}

int plat_list_dir(const char *path, std::vector<std::string> *names) {
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(path), closedir);
    if (!dir) return fail();
    names->clear();
    errno = 0;
    while (const dirent *e = readdir(dir.get())) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..") names->emplace_back(name);
    }
    return errno == 0 ? 1 : fail();
}

int plat_kind(const char *path) {
    struct stat st;
    if (lstat(path, &st) != 0) return 0;
    if (S_ISLNK(st.st_mode)) return 'l';
    if (S_ISDIR(st.st_mode)) return 'd';
    return S_ISREG(st.st_mode) ? 'f' : 'o';
}

int plat_move(const char *from, const char *to) {
    return std::rename(from, to) == 0 ? 1 : fail();
}

int plat_read_link(const char *path, std::string *target) {
    std::string buf(PATH_MAX + 1, '\0');
    ssize_t n = readlink(path, buf.data(), buf.size());
    if (n < 0) return fail();
    if (static_cast<size_t>(n) >= buf.size()) {
        errno = ENAMETOOLONG;
        return fail();
    }
    buf.resize(static_cast<size_t>(n));
    *target = std::move(buf);
    return 1;
}

// syncfs takes the whole file system the folder is on: one call instead of one per file.
int plat_sync_tree(const char *path) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail();
    int rc = syncfs(fd);
    int e = errno;
    close(fd);
    errno = e;
    return rc == 0 ? 1 : fail();
}

int plat_unhide(const char *) {
    return 1;
}

int plat_sync_files(const char *root, const std::vector<std::string> &) {
    return plat_sync_tree(root);
}

std::string plat_error_words(unsigned long code) {
    switch (static_cast<int>(code)) {
        case ENAMETOOLONG:
            return "name too long";
        case ENOSPC:
        case EDQUOT:
            return "no space left on the disk";
        case EACCES:
        case EPERM:
            return "access denied";
        case EROFS:
            return "the disk is read-only";
        case EBUSY:
        case ETXTBSY:
            return "held by another program";
        case EXDEV:
            return "on another disk";
        default:
            return std::strerror(static_cast<int>(code));
    }
}

void plat_std_streams_ready() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // the lowest free number: this one, as those below it are open
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd < 0) return;
        if (null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

int plat_get_cwd(std::string *path) {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), std::free);
    if (!cwd) return fail();
    *path = cwd.get();
    return 1;
}

int plat_final_path(const char *path, std::string *out) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path, nullptr), std::free);
    if (!real) return fail();
    *out = real.get();
    return 1;
}

int plat_set_cwd(const char *path) {
    return chdir(path) == 0 ? 1 : fail();
}

int plat_self_path(std::string *path) {
    char buf[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return fail();
    path->assign(buf, static_cast<size_t>(n));
    return 1;
}

int plat_get_env(const char *name, std::string *value) {
    const char *v = std::getenv(name);
    if (!v) return 0;
    *value = v;
    return 1;
}

int plat_set_env(const char *name, const char *value) {
    return setenv(name, value, 1) == 0 ? 1 : fail();
}

int plat_unset_env(const char *name) {
    return unsetenv(name) == 0 ? 1 : fail();
}

unsigned long plat_last_error() {
    return static_cast<unsigned long>(errno);
}

std::string plat_error_text(unsigned long code) {
    char buf[256] = "";
    // the GNU strerror_r gives its own text or one in buf; the POSIX one fills buf
    auto words = [&](auto r) -> const char * {
        if constexpr (std::is_same_v<decltype(r), char *>)
            return r;
        else
            return r == 0 ? buf : "";
    };
    const char *text = words(strerror_r(static_cast<int>(code), buf, sizeof buf));
    std::string out = text && *text ? std::string(text) + ", " : "";
    return out + "error " + std::to_string(code);
}

std::string plat_ui_language() {
    std::string value;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (plat_get_env(name, &value) && !value.empty()) return value;
    return "";
}

int plat_local_clock(int64_t unix_seconds, int *hour, int *minute) {
    time_t t = static_cast<time_t>(unix_seconds);
    struct tm local;
    if (!localtime_r(&t, &local)) return 0;
    *hour = local.tm_hour, *minute = local.tm_min;
    return 1;
}

const plat_conventions &plat_conv() {
    static constexpr plat_conventions CONV = {
        "vlmr",    "vlmr-launcher", "hd-pack", "BUILD.sh", ".sh", 0,
        "/bin/sh", nullptr,         "./",      '/',        0,     0};
    return CONV;
}

// Children here write UTF-8, or bytes the screen shows as they can.
void plat_child_line(char *, size_t) {}
