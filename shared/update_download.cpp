// The update download: the branch's archive, received under a temporary name and put in place
// only when whole and a zip file.
#include "platform.h"
#include "update.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

static constexpr uint64_t ARCHIVE_MAX = 268435456;
static constexpr size_t PIECE = 65536;

namespace {

// Owns an open file; close() reports whether everything reached the disk.
struct file_owner {
    FILE *file = nullptr;
    explicit file_owner(FILE *f) : file(f) {}
    file_owner(const file_owner &) = delete;
    file_owner &operator=(const file_owner &) = delete;
    ~file_owner() {
        if (file) std::fclose(file);
    }
    // The archive is on the disk before it takes its name: a power cut never leaves a
    // download.zip that is only partly there.
    bool close() {
        FILE *f = file;
        file = nullptr;
        bool synced = plat_file_sync(f);
        return std::fclose(f) == 0 && synced;
    }
};

} // namespace

// Copies the test source's archive of `branch` into `out` in pieces, as a download would.
static int copy_from_source(const std::string &source, const char *branch, FILE *out,
                            update_progress progress, char *err, size_t err_size) {
    char path[1024];
    std::snprintf(path, sizeof path, "%s/%s.zip", source.c_str(), branch);
    file_owner in(plat_fopen(path, "rb"));
    std::unique_ptr<char[]> piece(new (std::nothrow) char[PIECE]);
    if (!in.file || !piece) {
        update_say(err, err_size, "net_test_source");
        return 0;
    }
    int64_t done = 0;
    while (size_t n = std::fread(piece.get(), 1, PIECE, in.file)) {
        if (std::fwrite(piece.get(), 1, n, out) != n) {
            update_say(err, err_size, "net_disk");
            return 0;
        }
        done += static_cast<int64_t>(n);
        if (progress) progress(done, -1, static_cast<int64_t>(n));
    }
    if (!std::ferror(in.file)) return 1;
    // A half-read archive must not pass for a whole one.
    update_say(err, err_size, "net_test_source");
    return 0;
}

static int fetch_archive(const char *branch, FILE *out, update_progress progress, char *err,
                         size_t err_size) {
    std::string source;
    if (plat_get_env("VLMR_UPDATE_SOURCE", &source) && !source.empty())
        return copy_from_source(source, branch, out, progress, err, err_size);
    char path[1024];
    int n = std::snprintf(path, sizeof path, "/%s/zip/refs/heads/%s", UPDATE_REPO, branch);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path || plat_utf8_to_utf16(path).size() > 256) {
        update_say(err, err_size, "net_bad_address");
        return 0;
    }
    return https_fetch(ARCHIVE_HOST, path, nullptr, nullptr, out, progress, ARCHIVE_MAX, err,
                       err_size);
}

static bool begins_with_pk(const char *path) {
    file_owner in(plat_fopen(path, "rb"));
    char head[2] = {};
    return in.file && std::fread(head, 1, 2, in.file) == 2 && head[0] == 'P' && head[1] == 'K';
}

// Everything after the temporary file was created; the caller deletes it on failure.
static int receive(const char *branch, const char *part, const char *dest_path, file_owner *out,
                   update_progress progress, char *err, size_t err_size) {
    int fetched = fetch_archive(branch, out->file, progress, err, err_size);
    bool closed = out->close();
    if (!fetched) return 0;
    if (!closed) {
        update_say(err, err_size, "net_disk");
        return 0;
    }
    if (!begins_with_pk(part)) {
        update_say(err, err_size, "net_not_zip");
        return 0;
    }
    if (!plat_rename(part, dest_path)) {
        update_say(err, err_size, "net_folder_error", plat_last_error());
        return 0;
    }
    return 1;
}

int update_download(const char *branch, const char *dest_path, update_progress progress, char *err,
                    size_t err_size) {
    std::string part = std::string(dest_path) + PROJ_PART_SUFFIX;
    if (plat_utf8_to_utf16(part).size() > 267) {
        update_say(err, err_size, "net_path_long");
        return 0;
    }
    file_owner out(plat_fopen_fresh(part.c_str(), "wb"));
    if (!out.file) {
        update_say(err, err_size, "net_folder");
        return 0;
    }
    // a launcher closed or stopped half way leaves no half archive behind
    plat_remove_on_exit(part.c_str());
    int ok = receive(branch, part.c_str(), dest_path, &out, progress, err, err_size);
    plat_remove_on_exit(nullptr);
    if (!ok) plat_delete(part.c_str());
    return ok;
}
