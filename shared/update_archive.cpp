// Checking a downloaded archive before anything of it is unpacked: every entry is read and
// inflated once, so a cut or corrupted download is told apart from one that holds something
// the launcher won't put in a player's project.
#include "platform.h"
#include "update.h"
#include "zipdir.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint64_t UNPACK_LIMIT = 2147483648ull;
constexpr uint32_t LINK_TARGET_MAX = 4095;
// Linux follows at most this many links in one path; more is taken for a loop.
constexpr int LINK_HOPS_MAX = 40;
constexpr size_t CHUNK = 65536;

struct file_closer {
    void operator()(FILE *f) const { std::fclose(f); }
};
using file_owner = std::unique_ptr<FILE, file_closer>;

enum entry_kind { KIND_FILE, KIND_DIR, KIND_LINK, KIND_SPECIAL };

struct zip_entry : zipdir_entry {
    entry_kind kind;
};

// What the check found so far; damage outranks a refusal, as it decides whether the
// download is worth keeping at all.
struct verdict_so_far {
    update_archive_report *out;
    bool damaged = false, refused = false;
    void damage(const std::string &entry) {
        if (damaged) return;
        damaged = true;
        out->entry = entry;
        out->why_key = nullptr;
        out->detail.clear();
    }
    void refuse(const std::string &entry, const char *key, std::string detail = {}) {
        if (damaged || refused) return;
        refused = true;
        out->entry = entry;
        out->why_key = key;
        out->detail = std::move(detail);
    }
};

// unzip takes the type from the mode's bits whoever made the entry (Unix, VMS, Atari, BeOS...);
// an entry without them is a file or a folder by the MS-DOS bit, or a file from Unix.
entry_kind kind_of(uint16_t made_by, uint32_t external, std::string_view name) {
    if (!name.empty() && name.back() == '/') return KIND_DIR;
    uint32_t mode = external >> 16;
    switch (mode & 0170000) {
        case 0: {
            // no type bits: both unpackers make such an entry from Unix a plain file
            int host = made_by >> 8;
            if (host == 3 || host == 19) return KIND_FILE;
            return (external & 0x10) ? KIND_DIR : KIND_FILE;
        }
        case 0100000:
            return KIND_FILE;
        case 0040000:
            return KIND_DIR;
        case 0120000:
            return KIND_LINK;
        default:
            return KIND_SPECIAL;
    }
}

// The entries of the central list with their kinds; false when the list itself is damaged.
bool read_listed(FILE *f, const zipdir_end &end, std::vector<zip_entry> *entries) {
    std::vector<zipdir_entry> listed;
    if (!zipdir_read_list(f, end, ZIPDIR_AS_GIT, &listed)) return false;
    entries->reserve(listed.size());
    for (zipdir_entry &e : listed) {
        entry_kind kind = kind_of(e.made_by, e.external, e.name);
        entries->push_back({std::move(e), kind});
    }
    return true;
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Splits a path at / and \ (some unpackers take either); empty and "." parts are dropped.
std::vector<std::string_view> path_parts(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !is_separator(path[i])) continue;
        std::string_view part = path.substr(start, i - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = i + 1;
    }
    return parts;
}

bool rooted(std::string_view path) {
    return !path.empty() && (is_separator(path[0]) || (path.size() >= 2 && path[1] == ':'));
}

// A name lands inside the unpack folder: not rooted, no drive, no part "..".
bool name_stays_in(std::string_view name) {
    if (rooted(name)) return false;
    for (std::string_view part : path_parts(name))
        if (part == "..") return false;
    return true;
}

// A path put together part by part, each step taken back as cheaply as it was made.
struct part_path {
    std::string text;
    std::vector<size_t> starts;
    size_t size() const { return starts.size(); }
    void push(std::string_view part) {
        starts.push_back(text.size());
        if (!text.empty()) text += '/';
        text += part;
    }
    void pop() {
        text.resize(starts.back());
        starts.pop_back();
    }
};

std::string without_slash(std::string_view name) {
    while (!name.empty() && is_separator(name.back())) name.remove_suffix(1);
    return std::string(name);
}

// --- names the system can hold ---

bool ascii_equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

// Windows opens a device for these whatever the extension ("nul.txt" too), in any case.
bool windows_device(std::string_view part) {
    std::string_view base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    for (const char *device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (ascii_equal_nocase(base, device)) return true;
    if (base.size() < 4 || (!ascii_equal_nocase(base.substr(0, 3), "COM") &&
                            !ascii_equal_nocase(base.substr(0, 3), "LPT")))
        return false;
    std::string_view digit = base.substr(3);
    if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
    // the superscript digits one to three count as well
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// The reason a name can't land as itself under `rules`, with its detail; null when it can.
const char *name_fault(std::string_view name, const update_name_rules &rules, std::string *detail) {
    // the updater keeps lists of names one a line
    if (name.find_first_of("\r\n") != std::string_view::npos) return "arc_name_line";
    for (std::string_view part : path_parts(name)) {
        size_t length = rules.utf16_units ? plat_utf8_to_utf16(part).size() : part.size();
        if (length > rules.part_max) return "arc_name_long";
        if (!rules.windows_names) continue;
        for (unsigned char c : part) {
            if (c >= 32 && !std::strchr("<>:\"|?*", c)) continue;
            char shown[8];
            std::snprintf(shown, sizeof shown, c < 32 ? "U+%04X" : "%c", c);
            *detail = shown;
            return "arc_name_char";
        }
        if (part.back() == '.' || part.back() == ' ') return "arc_name_end";
        if (windows_device(part)) {
            *detail = std::string(part.substr(0, part.find('.')));
            return "arc_name_device";
        }
    }
    return nullptr;
}

// NTFS folds every cased letter; these are the alphabets of the languages the project speaks
// and their neighbours: Latin, Greek and Cyrillic.
char16_t folded(char16_t c) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return static_cast<char16_t>(c + 32);
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    if (c == 0x178) return 0xFF;
    bool even_pairs = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    bool odd_pairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((even_pairs && c % 2 == 0) || (odd_pairs && c % 2 == 1))
        return static_cast<char16_t>(c + 1);
    return c;
}

// Two entries (or the folders they imply) that differ only in letter case land on one name.
void check_case(const std::vector<zip_entry> &entries, verdict_so_far *v) {
    std::unordered_map<std::u16string, std::string> seen;
    for (const zip_entry &e : entries) {
        std::string path;
        std::u16string key;
        for (std::string_view part : path_parts(e.name)) {
            if (!path.empty()) {
                path += '/';
                key += u'/';
            }
            path += part;
            for (char16_t c : plat_utf8_to_utf16(part)) key += folded(c);
            auto [it, fresh] = seen.emplace(key, path);
            if (!fresh && it->second != path) return v->refuse(e.name, "arc_name_case", it->second);
        }
    }
}

// --- the list and the entries ---

// Buffers and the inflater, made once for all the entries of an archive.
struct reader {
    FILE *f;
    std::vector<unsigned char> in = std::vector<unsigned char>(CHUNK),
                               out = std::vector<unsigned char>(CHUNK);
    z_stream z{};
    bool z_ready = false;
    explicit reader(FILE *file) : f(file) {}
    reader(const reader &) = delete;
    reader &operator=(const reader &) = delete;
    ~reader() {
        if (z_ready) inflateEnd(&z);
    }
    bool fresh_inflater() {
        if (z_ready) return inflateReset(&z) == Z_OK;
        z_ready = inflateInit2(&z, -MAX_WBITS) == Z_OK;
        return z_ready;
    }
};

// Inflates (or copies) one entry's data, keeping at most `keep` bytes of it in *data.
// 0 whole and as listed, 1 damaged, 2 more data than listed.
int read_entry(reader *r, const zip_entry &e, uint64_t data_at, uint64_t data_end, size_t keep,
               std::string *data) {
    if (data_at > data_end || e.packed > data_end - data_at) return 1;
    if (std::fseek(r->f, static_cast<long>(data_at), SEEK_SET) != 0) return 1;
    if (e.method == 8 && !r->fresh_inflater()) return 1;
    z_stream &z = r->z;
    uint64_t left = e.packed, produced = 0;
    uLong crc = crc32(0, nullptr, 0);
    bool ended = e.method == 0;
    auto take = [&](const unsigned char *bytes, size_t n) {
        produced += n;
        if (produced > e.size) return false;
        crc = crc32(crc, bytes, static_cast<uInt>(n));
        if (data->size() < keep)
            data->append(reinterpret_cast<const char *>(bytes), std::min(n, keep - data->size()));
        return true;
    };
    while (left > 0) {
        size_t n = static_cast<size_t>(left < CHUNK ? left : CHUNK);
        if (std::fread(r->in.data(), 1, n, r->f) != n) return 1;
        left -= n;
        if (e.method == 0) {
            if (!take(r->in.data(), n)) return 2;
            continue;
        }
        z.next_in = r->in.data();
        z.avail_in = static_cast<uInt>(n);
        // until this chunk is used up and the output has room to spare, or the stream ends
        do {
            z.next_out = r->out.data();
            z.avail_out = static_cast<uInt>(r->out.size());
            int rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_STREAM_END)
                ended = true;
            else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_in == 0))
                return 1;
            if (!take(r->out.data(), r->out.size() - z.avail_out)) return 2;
        } while (!ended && (z.avail_in > 0 || z.avail_out == 0));
    }
    if (!ended || produced != e.size || crc != e.crc) return 1;
    return 0;
}

// Finds the entry's data behind its own header; 0 when that header is damaged.
uint64_t data_offset(FILE *f, const zip_entry &e, uint64_t list_at, verdict_so_far *v) {
    unsigned char h[ZIPDIR_LOCAL_SIZE];
    if (e.offset > list_at || list_at - e.offset < ZIPDIR_LOCAL_SIZE ||
        !zipdir_read_at(f, e.offset, h, sizeof h) || zipdir_le32(h) != ZIPDIR_LOCAL_SIG)
        return 0;
    size_t name_len = zipdir_le16(h + 26);
    std::string name(name_len, '\0');
    if (name_len && !zipdir_read_at(f, e.offset + ZIPDIR_LOCAL_SIZE, name.data(), name_len))
        return 0;
    // unpackers differ in which of the two headers they believe
    if (name != e.name || zipdir_le16(h + 8) != e.method) v->refuse(e.name, "arc_headers");
    return e.offset + ZIPDIR_LOCAL_SIZE + name_len + zipdir_le16(h + 28);
}

// --- links ---

// A link's name without its slash, and its target as stored.
using link_map = std::unordered_map<std::string, std::string>;

// Where the system lands when it follows a link: the target is walked one part at a time from
// the link's folder, and a part that is itself a link of the archive is replaced by that link's
// target, walked from that link's folder. Null and the landing place, or the refusal's key.
const char *walk_link(const std::string &name, const std::string &target, const link_map &links,
                      std::string *landing) {
    std::vector<std::string_view> parts = path_parts(name);
    if (parts.size() < 2) return "arc_link_out";
    part_path at;
    for (size_t i = 0; i + 1 < parts.size(); ++i) at.push(parts[i]);
    // the parts still to walk, the next one last
    std::vector<std::string_view> ahead;
    auto push_target = [&](std::string_view t) {
        std::vector<std::string_view> more = path_parts(t);
        ahead.insert(ahead.end(), more.rbegin(), more.rend());
    };
    push_target(target);
    int hops = 1;
    while (!ahead.empty()) {
        std::string_view part = ahead.back();
        ahead.pop_back();
        if (part == "..") {
            at.pop();
            // above the top folder is outside the project, even on the way back in
            if (at.size() == 0) return "arc_link_out";
            continue;
        }
        at.push(part);
        auto link = links.find(at.text);
        if (link == links.end()) continue;
        if (++hops > LINK_HOPS_MAX) return "arc_link_loop";
        at.pop();
        if (link->second.empty() || rooted(link->second)) return "arc_link_out";
        push_target(link->second);
    }
    *landing = at.text;
    return nullptr;
}

// Every link must land inside the top folder as the system resolves it, and no entry is
// written through a link.
void check_links(const std::vector<zip_entry> &entries,
                 const std::vector<update_archive_link> &found, update_archive_report *out,
                 verdict_so_far *v) {
    if (found.empty()) return;
    link_map links;
    for (const update_archive_link &l : found) links.emplace(l.name, l.target);
    for (const zip_entry &e : entries) {
        std::vector<std::string_view> parts = path_parts(e.name);
        part_path way;
        for (size_t n = 0; n + 1 < parts.size(); ++n) {
            way.push(parts[n]);
            if (links.count(way.text)) return v->refuse(e.name, "arc_under_link");
        }
    }
    for (const update_archive_link &l : found) {
        std::string landing;
        if (const char *key = walk_link(l.name, l.target, links, &landing))
            return v->refuse(l.name, key, l.target);
        out->links.push_back({l.name, l.target, landing});
    }
}

// The link's own target as stored; null when it can be walked at all.
const char *link_target_fault(const std::string &target) {
    if (target.empty() || rooted(target) || target.find('\0') != std::string::npos)
        return "arc_link_out";
    return nullptr;
}

void check_entry(reader *r, const zip_entry &e, const zipdir_end &end,
                 const update_name_rules &rules, std::vector<update_archive_link> *links,
                 verdict_so_far *v) {
    std::string detail;
    if (e.name.empty() || e.name.find('\0') != std::string::npos || !name_stays_in(e.name))
        v->refuse(e.name, "arc_name");
    else if (const char *key = name_fault(e.name, rules, &detail))
        v->refuse(e.name, key, detail);
    if (e.kind == KIND_SPECIAL) v->refuse(e.name, "arc_special");
    if ((e.flags & 1) || (e.method != 0 && e.method != 8)) v->refuse(e.name, "arc_method");
    uint64_t data_at = data_offset(r->f, e, end.list_at, v);
    if (data_at == 0) return v->damage(e.name);
    if ((e.flags & 1) || (e.method != 0 && e.method != 8)) return;
    std::string data;
    size_t keep = e.kind == KIND_LINK ? LINK_TARGET_MAX + 1 : 0;
    int rc = read_entry(r, e, data_at, end.list_at, keep, &data);
    if (rc == 1) return v->damage(e.name);
    if (rc == 2) return v->refuse(e.name, "arc_lies");
    if (e.kind != KIND_LINK) return;
    if (data.size() > LINK_TARGET_MAX) return v->refuse(e.name, "arc_link_out", data.substr(0, 64));
    if (const char *key = link_target_fault(data)) return v->refuse(e.name, key, data);
    links->push_back({without_slash(e.name), data, {}});
}

} // namespace

update_name_rules update_name_rules_for(const plat_conventions &conv) {
    // NTFS and ext4 alike hold 255 in a part: UTF-16 units there, bytes here
    update_name_rules rules{255, false, false, false};
    rules.utf16_units = rules.windows_names = conv.batch_scripts != 0;
    rules.ignore_case = conv.names_ignore_case != 0;
    return rules;
}

int update_archive_check(const char *path, update_archive_report *out) {
    return update_archive_check_as(path, update_name_rules_for(plat_conv()), out);
}

int update_archive_check_as(const char *path, const update_name_rules &rules,
                            update_archive_report *out) {
    *out = update_archive_report{};
    int64_t size = 0;
    file_owner f(plat_file_size(path, &size) ? plat_fopen(path, "rb") : nullptr);
    if (!f) return out->verdict = ARCHIVE_UNREADABLE;
    verdict_so_far v{out};
    // a download never comes near this; long offsets stay within what fseek takes everywhere
    if (size > 0x7fffffff) {
        v.refuse("", "arc_too_big");
        return out->verdict = ARCHIVE_REFUSED;
    }
    zipdir_end end{};
    int found = zipdir_find_end(f.get(), static_cast<uint64_t>(size), ZIPDIR_AS_GIT, &end);
    // an archive split over several files is no branch archive
    if (found == ZIPDIR_SPLIT) v.refuse("", "arc_method");
    std::vector<zip_entry> entries;
    if (found == ZIPDIR_DAMAGED ||
        (found == ZIPDIR_FOUND && !read_listed(f.get(), end, &entries)) ||
        (found == ZIPDIR_FOUND && entries.empty()))
        v.damage("");
    // the listed sizes alone settle a refusal for size: nothing is inflated then
    uint64_t total = 0;
    for (const zip_entry &e : entries) {
        total += e.size;
        if (e.size > UNPACK_LIMIT || total > UNPACK_LIMIT) {
            v.refuse(e.name, "arc_too_big");
            entries.clear();
            break;
        }
    }
    reader r(f.get());
    std::vector<update_archive_link> links;
    for (const zip_entry &e : entries) check_entry(&r, e, end, rules, &links, &v);
    if (rules.ignore_case) check_case(entries, &v);
    check_links(entries, links, out, &v);
    out->listed_total = total;
    out->entries.reserve(entries.size());
    for (const zip_entry &e : entries)
        out->entries.push_back({e.name,
                                e.kind == KIND_DIR    ? 'd'
                                : e.kind == KIND_LINK ? 'l'
                                                      : 'f',
                                e.size, e.crc});
    if (v.damaged) return out->verdict = ARCHIVE_DAMAGED;
    return out->verdict = v.refused ? ARCHIVE_REFUSED : ARCHIVE_SOUND;
}

std::string update_archive_why(const update_archive_report &r) {
    if (!r.why_key) return {};
    char why[256];
    update_say(why, sizeof why, r.why_key, r.detail.c_str());
    if (r.entry.empty()) return why;
    return r.entry + ": " + why;
}

// bsdtar reads the list as patterns: its own wildcard characters are escaped.
static std::string as_pattern(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

static bool write_whole(const std::string &path, std::string_view text) {
    std::string tmp = path + ".tmp";
    FILE *f = plat_fopen_fresh(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok && plat_rename(tmp.c_str(), path.c_str())) return true;
    plat_delete(tmp.c_str());
    return false;
}

// Only ever given the folder of link files this module writes itself.
static void remove_tree(const std::string &path, char sep) {
    std::vector<std::string> names;
    if (plat_list_dir(path.c_str(), &names))
        for (const std::string &name : names) {
            std::string inner = path + sep + name;
            if (plat_is_dir(inner.c_str()))
                remove_tree(inner, sep);
            else
                plat_delete(inner.c_str());
        }
    plat_delete_dir(path.c_str());
}

int update_archive_link_files(const update_archive_report &report, const char *folder,
                              const char *exclude_path) {
    const char sep = plat_conv().dir_sep;
    remove_tree(folder, sep);
    if (!plat_make_dir(folder)) return 0;
    std::string exclude;
    for (const update_archive_link &link : report.links) {
        std::string path = folder;
        std::vector<std::string_view> parts = path_parts(link.name);
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            path += sep;
            path += parts[i];
            plat_make_dir(path.c_str());
        }
        path += sep;
        path += parts.back();
        if (!write_whole(path, link.target)) return 0;
        exclude += as_pattern(link.name);
        exclude += '\n';
    }
    return write_whole(exclude_path, exclude) ? 1 : 0;
}
