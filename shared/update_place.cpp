// Putting an unpacked update in place, and taking it back out for a rollback: run in the
// project folder by the apply and rollback scripts through the launcher's own program, so that
// every name, whatever its characters, is handled by the system's own calls.
//
// The project keeps the list of what the last applied archive put in it (update/installed.txt),
// so that the next update removes exactly what the new version no longer has, and a rollback
// exactly what the update added; nothing that no archive brought is ever touched.
#include "platform.h"
#include "update.h"

#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

struct file_closer {
    void operator()(FILE *f) const { std::fclose(f); }
};
using file_owner = std::unique_ptr<FILE, file_closer>;

// Folders no update writes in or removes from: the player's game folder (saves, settings),
// the build, the ROM, the update's own files and a git checkout.
constexpr std::string_view NEVER_TOUCHED[] = {"game", "build", "rom", "update", ".git"};
// The player's folders that the backup leaves out: updated as any other, but nothing in them
// is removed, and one the new version would turn into a file is left out whole.
constexpr std::string_view PLAYERS_FOLDERS[] = {"extras", "bookmarks", "reports", "release"};

std::string_view top_of(std::string_view path) {
    return path.substr(0, path.find('/'));
}

template <size_t N> bool among(std::string_view name, const std::string_view (&names)[N]) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

bool untouchable(std::string_view path) {
    std::string_view top = top_of(path);
    return among(top, NEVER_TOUCHED) || among(top, PLAYERS_FOLDERS);
}

// A path as the system takes it, from the project folder.
std::string native(std::string_view path) {
    std::string out(path);
    if (plat_conv().dir_sep != '/') std::replace(out.begin(), out.end(), '/', plat_conv().dir_sep);
    return out;
}

// Every folder on the way to `path` is a real folder: nothing is removed through a link.
bool way_is_plain(std::string_view path) {
    for (size_t at = path.find('/'); at != std::string_view::npos; at = path.find('/', at + 1))
        if (plat_kind(native(path.substr(0, at)).c_str()) != 'd') return false;
    return true;
}

bool crc_of_file(const std::string &path, uint64_t *size, uint32_t *crc) {
    file_owner f(plat_fopen(path.c_str(), "rb"));
    if (!f) return false;
    std::vector<unsigned char> buf(1 << 16);
    uLong c = crc32(0, nullptr, 0);
    uint64_t n = 0;
    size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) {
        c = crc32(c, buf.data(), static_cast<uInt>(got));
        n += got;
    }
    if (std::ferror(f.get())) return false;
    *size = n;
    *crc = static_cast<uint32_t>(c);
    return true;
}

// The entry is on the disk as the archive brought it. Where links can't be made, a link
// is the small file holding its target, whose bytes are the entry's own.
bool as_listed(const update_listed &e) {
    std::string path = native(e.path);
    int kind = plat_kind(path.c_str());
    uint64_t size = 0;
    uint32_t crc = 0;
    if (e.kind == 'l' && kind == 'l') {
        std::string target;
        if (!plat_read_link(path.c_str(), &target)) return false;
        size = target.size();
        crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0),
                                          reinterpret_cast<const Bytef *>(target.data()),
                                          static_cast<uInt>(target.size())));
    } else if (kind != 'f' || !crc_of_file(path, &size, &crc)) {
        return false;
    }
    return size == e.size && crc == e.crc;
}

// Removes whatever is at `path`, a folder with everything in it; a link is removed, never
// followed.
bool remove_all(const std::string &path) {
    int kind = plat_kind(path.c_str());
    if (kind == 0) return true;
    if (kind == 'd') {
        std::vector<std::string> names;
        if (!plat_list_dir(path.c_str(), &names)) return false;
        for (const std::string &name : names)
            if (!remove_all(path + plat_conv().dir_sep + name)) return false;
        return plat_delete_dir(path.c_str()) != 0;
    }
    // a link to a folder is a folder entry on Windows
    if (kind == 'l' && plat_delete_dir(path.c_str())) return true;
    return plat_delete(path.c_str()) != 0;
}

struct placer {
    update_place_say say;
    char *why;
    size_t why_size;
    std::unordered_set<std::string> left_out; // top-level names this update doesn't write

    bool failed(const std::string &entry, const char *doing) {
        // the cause first: a long name cut to fit the line still says what went wrong
        std::snprintf(why, why_size, "%s (%s): %s", plat_error_words(plat_last_error()).c_str(),
                      doing, entry.c_str());
        return false;
    }

    // A copy where a rename can't be made (the unpacked tree on another disk).
    bool copy_over(const std::string &from, const std::string &to, const std::string &rel) {
        int kind = plat_kind(from.c_str());
        if (kind == 'd') {
            if (!plat_make_dir(to.c_str())) return failed(rel, "making the folder");
            std::vector<std::string> names;
            if (!plat_list_dir(from.c_str(), &names)) return failed(rel, "reading the folder");
            for (const std::string &name : names)
                if (!copy_over(from + plat_conv().dir_sep + name, to + plat_conv().dir_sep + name,
                               rel + "/" + name))
                    return false;
            return true;
        }
        if (kind == 'l') {
            // links are only ever moved; a copy would have to make one anew
            return failed(rel, "moving the link");
        }
        file_owner in(plat_fopen(from.c_str(), "rb"));
        file_owner out(in ? plat_fopen_fresh(to.c_str(), "wb") : nullptr);
        if (!in || !out || !plat_file_copy(in.get(), out.get()))
            return failed(rel, "copying the file");
        if (std::fclose(out.release()) != 0) return failed(rel, "copying the file");
        return true;
    }

    bool move(const std::string &from, const std::string &to, const std::string &rel) {
        if (plat_move(from.c_str(), to.c_str())) return true;
        // the unpacked tree on another disk than the project (a linked update folder)
        if (plat_error_words(plat_last_error()) != "on another disk")
            return failed(rel, "moving it into place");
        return copy_over(from, to, rel);
    }

    // `rel` of the new tree at `from` goes to the same name in the project.
    bool place(const std::string &from, const std::string &rel) {
        std::string to = native(rel);
        int have = plat_kind(to.c_str()), bring = plat_kind(from.c_str());
        if (bring == 'd' && have == 'd') return place_children(from, rel);
        // the version before is in the backup: what is in the way of another kind goes
        if (have != 0 && (have == 'd' || bring == 'd' || have == 'l') && !remove_all(to))
            return failed(rel, "clearing the way");
        return move(from, to, rel);
    }

    bool place_children(const std::string &from, const std::string &rel) {
        std::vector<std::string> names;
        if (!plat_list_dir(from.c_str(), &names)) return failed(rel, "reading the folder");
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            if (rel.empty() && (among(name, NEVER_TOUCHED) || left_out.count(name))) continue;
            std::string inner = from + plat_conv().dir_sep + name;
            if (!place(inner, rel.empty() ? name : rel + "/" + name)) return false;
        }
        return true;
    }
};

// A player's folder that the new version would turn into a file, or where it brings a file at
// a place the player has a folder, stays as it is: nothing would bring the player's files back.
// The first such place, or "".
std::string clash_in(const std::string &from, const std::string &rel) {
    int bring = plat_kind(from.c_str()), have = plat_kind(native(rel).c_str());
    if (have != 'd') return "";
    if (bring != 'd') return rel;
    std::vector<std::string> names;
    if (!plat_list_dir(from.c_str(), &names)) return "";
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        std::string found = clash_in(from + plat_conv().dir_sep + name, rel + "/" + name);
        if (!found.empty()) return found;
    }
    return "";
}

void say_line(update_place_say say, const std::string &line) {
    if (say) say(line.c_str());
}

// What the old list has and the new one lacks, unless the player changed it since.
void remove_dropped(const std::vector<update_listed> &old_list,
                    const std::vector<update_listed> &new_list, update_place_say say) {
    std::unordered_set<std::string_view> kept;
    for (const update_listed &e : new_list) kept.insert(e.path);
    std::vector<const update_listed *> folders;
    for (const update_listed &e : old_list) {
        if (kept.count(e.path) || untouchable(e.path) || !way_is_plain(e.path)) continue;
        if (e.kind == 'd') {
            folders.push_back(&e);
            continue;
        }
        std::string path = native(e.path);
        if (plat_kind(path.c_str()) == 0) continue;
        if (!as_listed(e)) {
            say_line(say, "Keeping " + e.path + ": it was changed since it was installed");
            continue;
        }
        if (!plat_delete(path.c_str()))
            say_line(say, "Keeping " + e.path + ": " + plat_error_words(plat_last_error()));
    }
    // deepest first; a folder that still holds something (the player's) stays
    std::sort(folders.begin(), folders.end(),
              [](const update_listed *a, const update_listed *b) { return a->path > b->path; });
    for (const update_listed *e : folders)
        if (plat_kind(native(e->path).c_str()) == 'd') plat_delete_dir(native(e->path).c_str());
}

bool copy_file(const char *from, const char *to) {
    file_owner in(plat_fopen(from, "rb"));
    if (!in) return false;
    std::string tmp = std::string(to) + ".tmp";
    file_owner out(plat_fopen_fresh(tmp.c_str(), "wb"));
    if (!out) return false;
    bool ok = plat_file_copy(in.get(), out.get()) && plat_file_sync(out.get());
    ok = std::fclose(out.release()) == 0 && ok;
    if (ok && plat_rename(tmp.c_str(), to)) return true;
    plat_delete(tmp.c_str());
    return false;
}

} // namespace

std::vector<update_listed> update_list_of(const std::vector<update_archive_entry> &entries) {
    std::vector<update_listed> list;
    std::unordered_set<std::string> folders;
    for (const update_archive_entry &e : entries) {
        std::string_view name = e.name;
        size_t slash = name.find('/');
        if (slash == std::string_view::npos) continue;
        name.remove_prefix(slash + 1);
        while (!name.empty() && name.back() == '/') name.remove_suffix(1);
        if (name.empty()) continue;
        // archives need not list the folders their files are in: the list always does
        for (size_t at = name.find('/'); at != std::string_view::npos; at = name.find('/', at + 1))
            if (folders.insert(std::string(name.substr(0, at))).second)
                list.push_back({'d', 0, 0, std::string(name.substr(0, at))});
        if (e.kind == 'd' && !folders.insert(std::string(name)).second) continue;
        list.push_back(
            {e.kind, e.kind == 'd' ? 0 : e.size, e.kind == 'd' ? 0 : e.crc, std::string(name)});
    }
    return list;
}

int update_list_write(const char *path, const std::vector<update_listed> &list) {
    std::string text = "vlmr-installed 1\n";
    char head[48];
    for (const update_listed &e : list) {
        std::snprintf(head, sizeof head, "%c %" PRIu64 " %08" PRIx32 " ", e.kind, e.size, e.crc);
        text += head;
        text += e.path;
        text += '\n';
    }
    std::string tmp = std::string(path) + ".tmp";
    file_owner f(plat_fopen_fresh(tmp.c_str(), "wb"));
    if (!f) return 0;
    bool ok =
        std::fwrite(text.data(), 1, text.size(), f.get()) == text.size() && plat_file_sync(f.get());
    ok = std::fclose(f.release()) == 0 && ok;
    if (ok && plat_rename(tmp.c_str(), path)) return 1;
    plat_delete(tmp.c_str());
    return 0;
}

int update_list_read(const char *path, std::vector<update_listed> *list) {
    list->clear();
    if (!plat_exists(path)) return 0;
    file_owner f(plat_fopen(path, "rb"));
    if (!f) return -1;
    std::string text;
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, got);
    std::string_view rest = text;
    auto next_line = [&rest]() {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return line;
    };
    if (next_line() != "vlmr-installed 1") return -1;
    while (!rest.empty()) {
        std::string line(next_line());
        update_listed e{};
        char kind = 0;
        uint64_t size = 0;
        uint32_t crc = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "%c %" SCNu64 " %8" SCNx32 " %n", &kind, &size, &crc,
                        &used) != 3 ||
            used == 0 || (kind != 'f' && kind != 'd' && kind != 'l'))
            return -1;
        e.kind = kind;
        e.size = size;
        e.crc = crc;
        e.path = line.substr(static_cast<size_t>(used));
        // a list is only ever written by this module: anything climbing out is not one of ours
        if (e.path.empty() || e.path.front() == '/' || e.path.find("..") != std::string::npos ||
            e.path.find('\\') != std::string::npos)
            return -1;
        list->push_back(std::move(e));
    }
    return 1;
}

int update_place(const char *src, update_place_say say, char *why, size_t why_size) {
    why[0] = 0;
    std::vector<update_listed> new_list, old_list;
    if (update_list_read(PROJ_LIST_NEW, &new_list) != 1) {
        // started by hand or by the game: the list comes from the archive's own directory
        update_archive_report report;
        if (update_archive_check(PROJ_ARCHIVE, &report) != ARCHIVE_SOUND) {
            std::snprintf(why, why_size, "the download is not whole");
            return 0;
        }
        new_list = update_list_of(report.entries);
        if (!update_list_write(PROJ_LIST_NEW, new_list)) {
            std::snprintf(why, why_size, "%s (writing the list): %s",
                          plat_error_words(plat_last_error()).c_str(), PROJ_LIST_NEW);
            return 0;
        }
    }
    if (update_list_read(PROJ_LIST, &old_list) < 0)
        say_line(say, "The list of the version before can't be read: nothing is removed");
    // the backup keeps the list of the version it holds, for a rollback
    if (plat_exists(PROJ_BACKUP_MARKER) && plat_exists(PROJ_LIST) &&
        !plat_exists(PROJ_LIST_BACKUP) && !copy_file(PROJ_LIST, PROJ_LIST_BACKUP)) {
        std::snprintf(why, why_size, "%s (keeping the list): %s",
                      plat_error_words(plat_last_error()).c_str(), PROJ_LIST_BACKUP);
        return 0;
    }
    // the copy of the version before stays where the player sees it
    if (plat_kind(native(PROJ_BACKUP).c_str()) == 'd') plat_unhide(native(PROJ_BACKUP).c_str());
    placer p{say, why, why_size, {}};
    for (std::string_view name : PLAYERS_FOLDERS) {
        std::string from = std::string(src) + plat_conv().dir_sep + std::string(name);
        std::string clash = plat_kind(from.c_str()) ? clash_in(from, std::string(name)) : "";
        if (clash.empty()) continue;
        say_line(say, "Keeping your folder " + clash + ": the new version has a file there");
        p.left_out.insert(std::string(name));
    }
    remove_dropped(old_list, new_list, say);
    if (!p.place_children(src, "")) return 0;
    if (!plat_rename(PROJ_LIST_NEW, PROJ_LIST)) {
        std::snprintf(why, why_size, "%s (keeping the list): %s",
                      plat_error_words(plat_last_error()).c_str(), PROJ_LIST);
        return 0;
    }
    return 1;
}

int update_unplace(update_place_say say, char *why, size_t why_size) {
    why[0] = 0;
    std::vector<update_listed> added, more, before;
    if (update_list_read(PROJ_LIST, &added) < 0 || update_list_read(PROJ_LIST_NEW, &more) < 0)
        say_line(say, "The list of the update can't be read: nothing it added is removed");
    added.insert(added.end(), more.begin(), more.end());
    std::vector<const update_listed *> folders;
    std::unordered_set<std::string_view> seen;
    const std::string backup = native(std::string(PROJ_BACKUP) + "/");
    for (const update_listed &e : added) {
        if (!seen.insert(e.path).second || untouchable(e.path) || !way_is_plain(e.path)) continue;
        int was = plat_kind((backup + native(e.path)).c_str());
        // the copy back replaces a file or link the backup has too; a link may be a file there
        if (e.kind == 'd' ? was == 'd' : (was == 'f' || was == 'l')) continue;
        if (e.kind == 'd') {
            folders.push_back(&e);
            continue;
        }
        std::string path = native(e.path);
        int kind = plat_kind(path.c_str());
        if (kind == 0 || kind == 'd') continue;
        if (!as_listed(e)) {
            say_line(say, "Keeping " + e.path + ": it was changed since it was installed");
            continue;
        }
        if (!plat_delete(path.c_str())) {
            std::snprintf(why, why_size, "%s (removing it): %s",
                          plat_error_words(plat_last_error()).c_str(), e.path.c_str());
            return 0;
        }
    }
    std::sort(folders.begin(), folders.end(),
              [](const update_listed *a, const update_listed *b) { return a->path > b->path; });
    for (const update_listed *e : folders)
        if (plat_kind(native(e->path).c_str()) == 'd') plat_delete_dir(native(e->path).c_str());
    plat_delete(PROJ_LIST_NEW);
    if (plat_exists(PROJ_LIST_BACKUP)) {
        if (!copy_file(PROJ_LIST_BACKUP, PROJ_LIST)) {
            std::snprintf(why, why_size, "%s (putting the list back): %s",
                          plat_error_words(plat_last_error()).c_str(), PROJ_LIST);
            return 0;
        }
    } else if (plat_exists(PROJ_LIST) && !plat_delete(PROJ_LIST)) {
        std::snprintf(why, why_size, "%s (removing it): %s",
                      plat_error_words(plat_last_error()).c_str(), PROJ_LIST);
        return 0;
    }
    return 1;
}

int update_finish(const char *root) {
    auto at = [root](const char *path) { return native(std::string(root) + "/" + path); };
    std::vector<update_listed> list;
    update_list_read(at(PROJ_LIST).c_str(), &list);
    std::vector<std::string> files;
    for (const update_listed &e : list)
        if (e.kind != 'd') files.push_back(native(e.path));
    // unsynced, the archive stays: the next start applies it again
    if (!plat_sync_files(root, files)) return 0;
    plat_delete(at(PROJ_ARCHIVE).c_str());
    plat_delete(at(PROJ_BACKUP_MARKER).c_str());
    return 1;
}
