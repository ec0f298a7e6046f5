// The game's own way to update: the archive, the apply and rollback scripts in the
// project's update folder, and the apply script started to wait for the game to close.
#include "platform.h"
#include "update.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

static constexpr uint64_t ARCHIVE_MAX = 268435456;

using heap_text = std::unique_ptr<char, decltype(&std::free)>;

// The test source's archive of `branch`, read whole; null when it can't be.
static char *read_source_archive(const std::string &source, const char *branch, uint64_t *size,
                                 char *err, size_t err_size) {
    char path[1024];
    std::snprintf(path, sizeof path, "%s/%s.zip", source.c_str(), branch);
    int64_t length = 0;
    FILE *f = plat_file_size(path, &length) ? plat_fopen(path, "rb") : nullptr;
    char *body = nullptr;
    if (f && length >= 0 && static_cast<uint64_t>(length) <= ARCHIVE_MAX)
        body = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
    if (body &&
        std::fread(body, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) {
        std::free(body);
        body = nullptr;
    }
    if (f) std::fclose(f);
    if (!body) {
        update_say(err, err_size, "net_test_source");
        return nullptr;
    }
    *size = static_cast<uint64_t>(length);
    return body;
}

static char *fetch_archive(const char *branch, uint64_t *size, char *err, size_t err_size) {
    std::string source;
    if (plat_get_env("VLMR_UPDATE_SOURCE", &source) && !source.empty())
        return read_source_archive(source, branch, size, err, err_size);
    char path[512];
    std::snprintf(path, sizeof path, "/%s/zip/refs/heads/%s", UPDATE_REPO, branch);
    char *body = nullptr;
    update_archive_get(ARCHIVE_HOST, path, &body, size, ARCHIVE_MAX, err, err_size);
    return body;
}

// Through a temporary file and a rename: the script never sees half a file.
// `runnable`: a script, which can then be run by its name.
static bool write_file(const std::string &path, const char *data, size_t size,
                       bool runnable = false) {
    std::string tmp = path + ".tmp";
    FILE *f = plat_fopen_fresh(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size && plat_file_sync(f);
    ok = std::fclose(f) == 0 && ok;
    if (ok && (!runnable || plat_make_runnable(tmp.c_str())) &&
        plat_rename(tmp.c_str(), path.c_str()))
        return true;
    plat_delete(tmp.c_str());
    return false;
}

// Every entry is read before the scripts are written: a damaged or refused archive goes.
// Where links can't be made, they come as files holding their targets.
static bool archive_fits(const std::string &archive, const std::string &folder, char *err,
                         size_t err_size) {
    const char sep = plat_conv().dir_sep;
    update_archive_report report;
    int verdict = update_archive_check(archive.c_str(), &report);
    if (verdict == ARCHIVE_SOUND) {
        if (!plat_conv().batch_scripts ||
            update_archive_link_files(report, (folder + sep + "links").c_str(),
                                      (folder + sep + "links.txt").c_str()))
            return true;
        update_say(err, err_size, "net_folder");
        return false;
    }
    plat_delete(archive.c_str());
    if (verdict == ARCHIVE_REFUSED)
        update_say(err, err_size, "net_refused", update_archive_why(report).c_str());
    else if (verdict == ARCHIVE_DAMAGED)
        update_say(err, err_size, "net_damaged");
    else
        update_say(err, err_size, "net_folder");
    return false;
}

static bool label_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// The version labels the update when it looks like one; otherwise the branch does.
static std::string update_label(const char *branch, const char *version) {
    if (!version || !*version) return branch;
    for (const char *c = version; *c; ++c)
        if (!label_char(*c)) return branch;
    return version;
}

std::vector<std::string> update_apply_command(const plat_conventions &conv, unsigned long pid,
                                              const char *branch, const char *version) {
    std::vector<std::string> command = {conv.shell};
    if (conv.shell_flag) command.push_back(conv.shell_flag);
    // Named from the project folder it starts in: cmd.exe would expand a "%" in the folder's
    // name on its command line.
    command.push_back(conv.here +
                      proj_native(proj_script(PROJ_GAME_APPLY, conv.script_ext), conv.dir_sep));
    command.push_back(std::to_string(pid));
    command.push_back(update_label(branch, version));
    return command;
}

// The whole install into the project folder `root`, for the process `pid` to wait for.
int update_install_into(const char *root, const char *branch, const char *version,
                        unsigned long pid, char *err, size_t err_size) {
    const plat_conventions &conv = plat_conv();
    std::string folder = proj_at(root, PROJ_UPDATE_FOLDER, conv.dir_sep);
    plat_make_dir(folder.c_str());
    uint64_t size = 0;
    heap_text body(fetch_archive(branch, &size, err, err_size), std::free);
    if (!body) return 0;
    if (size <= 3 || body.get()[0] != 'P' || body.get()[1] != 'K') {
        update_say(err, err_size, "net_not_zip");
        return 0;
    }
    std::string apply = proj_at(root, proj_script(PROJ_GAME_APPLY, conv.script_ext), conv.dir_sep);
    std::string rollback = proj_at(root, proj_script(PROJ_ROLLBACK, conv.script_ext), conv.dir_sep);
    const char *apply_text = conv.batch_scripts ? APPLY_BAT : APPLY_SH;
    std::string archive = proj_at(root, PROJ_ARCHIVE, conv.dir_sep);
    bool written = write_file(archive, body.get(), size);
    body.reset();
    if (written && !archive_fits(archive, folder, err, err_size)) return 0;
    written = written && write_file(apply, apply_text, std::strlen(apply_text), true) &&
              write_file(rollback, update_rollback_bat(), std::strlen(update_rollback_bat()), true);
    if (!written) {
        update_say(err, err_size, "net_folder");
        return 0;
    }
    std::vector<std::string> command = update_apply_command(conv, pid, branch, version);
    std::vector<const char *> argv;
    for (const std::string &word : command) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    // Windows shows apply.bat in a console of its own, where the player reads its progress and
    // answers its pause on a failure; elsewhere nobody watches and the output is kept.
    std::string log = folder + conv.dir_sep + "apply.log";
    if (!plat_spawn_updater(argv.data(), root, conv.batch_scripts ? nullptr : log.c_str())) {
        std::snprintf(err, err_size, "couldn't start the updater (%lu)", plat_last_error());
        return 0;
    }
    return 1;
}

int update_install(const char *branch, const char *version, char *err, size_t err_size) {
    const char *root = update_project_dir();
    if (!root) {
        std::snprintf(err, err_size,
                      "This copy wasn't made with %s, so it can't update itself. Download the new "
                      "version instead.",
                      plat_conv().build_script);
        return 0;
    }
    return update_install_into(root, branch, version, plat_self_pid(), err, err_size);
}
