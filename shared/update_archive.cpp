// Checking a downloaded archive before anything of it is unpacked: every entry is read and
// inflated once, so a cut or corrupted download is told apart from one that holds something
// the launcher won't put in a player's project.
#include "platform.h"
#include "update.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

constexpr uint64_t UNPACK_LIMIT = 2147483648ull;
constexpr uint32_t LINK_TARGET_MAX = 4095;
constexpr size_t CHUNK = 65536;

struct file_closer {
    void operator()(FILE *f) const { std::fclose(f); }
};
using file_owner = std::unique_ptr<FILE, file_closer>;

enum entry_kind { KIND_FILE, KIND_DIR, KIND_LINK, KIND_SPECIAL };

struct zip_entry {
    std::string name;
    entry_kind kind;
    uint16_t flags, method;
    uint32_t crc;
    uint64_t packed, size, offset;
};

uint16_t le16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool read_at(FILE *f, uint64_t at, void *buf, size_t n) {
    return std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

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

// The archive's closing record: where the list of entries is and how many there are.
struct zip_end {
    uint64_t list_at, list_size;
    uint32_t count;
};

// 0 found, 1 damaged, 2 a form of zip (zip64, split) that no project archive needs.
int find_end(FILE *f, uint64_t file_size, zip_end *end) {
    if (file_size < 22) return 1;
    uint64_t span = file_size < 22 + 65535 ? file_size : 22 + 65535;
    std::vector<unsigned char> tail(static_cast<size_t>(span));
    if (!read_at(f, file_size - span, tail.data(), tail.size())) return 1;
    for (size_t at = tail.size() - 22 + 1; at-- > 0;) {
        const unsigned char *p = tail.data() + at;
        if (le32(p) != 0x06054b50) continue;
        // the comment must reach exactly to the end: anything after it is a cut or a splice
        if (at + 22 + le16(p + 20) != tail.size()) continue;
        if (le16(p + 4) != 0 || le16(p + 6) != 0 || le16(p + 8) != le16(p + 10)) return 2;
        if (le16(p + 10) == 0xffff || le32(p + 12) == 0xffffffff || le32(p + 16) == 0xffffffff)
            return 2;
        end->count = le16(p + 10);
        end->list_size = le32(p + 12);
        end->list_at = le32(p + 16);
        // entries begin at the file's start: data before them is not from git
        return end->list_at + end->list_size == file_size - span + at ? 0 : 1;
    }
    return 1;
}

entry_kind kind_of(uint16_t made_by, uint32_t external, std::string_view name) {
    if (!name.empty() && name.back() == '/') return KIND_DIR;
    int host = made_by >> 8;
    if (host == 3 || host == 19) {
        uint32_t mode = external >> 16;
        switch (mode & 0170000) {
            case 0: // no type bits: both unpackers make such an entry a plain file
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
    return (external & 0x10) ? KIND_DIR : KIND_FILE;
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

std::string joined(const std::vector<std::string_view> &parts, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

std::string without_slash(std::string_view name) {
    while (!name.empty() && is_separator(name.back())) name.remove_suffix(1);
    return std::string(name);
}

// The entries of the central list; false when the list itself is damaged.
bool read_list(FILE *f, const zip_end &end, std::vector<zip_entry> *entries, verdict_so_far *v) {
    std::vector<unsigned char> list(static_cast<size_t>(end.list_size));
    if (!list.empty() && !read_at(f, end.list_at, list.data(), list.size())) return false;
    size_t at = 0;
    for (uint32_t i = 0; i < end.count; ++i) {
        if (at + 46 > list.size()) return false;
        const unsigned char *p = list.data() + at;
        if (le32(p) != 0x02014b50) return false;
        size_t name_len = le16(p + 28), rest = name_len + le16(p + 30) + le16(p + 32);
        if (at + 46 + rest > list.size()) return false;
        zip_entry e;
        e.name.assign(reinterpret_cast<const char *>(p + 46), name_len);
        e.flags = le16(p + 8);
        e.method = le16(p + 10);
        e.crc = le32(p + 16);
        e.packed = le32(p + 20);
        e.size = le32(p + 24);
        e.offset = le32(p + 42);
        e.kind = kind_of(le16(p + 4), le32(p + 38), e.name);
        if (e.packed == 0xffffffff || e.size == 0xffffffff || e.offset == 0xffffffff)
            v->refuse(e.name, "arc_too_big");
        entries->push_back(std::move(e));
        at += 46 + rest;
    }
    return at == list.size();
}

// Inflates (or copies) one entry's data, keeping at most `keep` bytes of it in *data.
// 0 whole and as listed, 1 damaged, 2 more data than listed.
int read_entry(FILE *f, const zip_entry &e, uint64_t data_at, uint64_t data_end, size_t keep,
               std::string *data) {
    if (data_at > data_end || e.packed > data_end - data_at) return 1;
    if (std::fseek(f, static_cast<long>(data_at), SEEK_SET) != 0) return 1;
    z_stream z{};
    if (e.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK) return 1;
    std::unique_ptr<z_stream, int (*)(z_stream *)> owner(e.method == 8 ? &z : nullptr, inflateEnd);
    std::vector<unsigned char> in(CHUNK), out(CHUNK);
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
        if (std::fread(in.data(), 1, n, f) != n) return 1;
        left -= n;
        if (e.method == 0) {
            if (!take(in.data(), n)) return 2;
            continue;
        }
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
        // until this chunk is used up and the output has room to spare, or the stream ends
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            int rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_STREAM_END)
                ended = true;
            else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_in == 0))
                return 1;
            if (!take(out.data(), out.size() - z.avail_out)) return 2;
        } while (!ended && (z.avail_in > 0 || z.avail_out == 0));
    }
    if (!ended || produced != e.size || crc != e.crc) return 1;
    return 0;
}

// Finds the entry's data behind its own header; 0 when that header is damaged.
uint64_t data_offset(FILE *f, const zip_entry &e, uint64_t list_at, verdict_so_far *v) {
    unsigned char h[30];
    if (e.offset + 30 > list_at || !read_at(f, e.offset, h, sizeof h) || le32(h) != 0x04034b50)
        return 0;
    size_t name_len = le16(h + 26);
    std::string name(name_len, '\0');
    if (name_len && !read_at(f, e.offset + 30, name.data(), name_len)) return 0;
    // unpackers differ in which of the two headers they believe
    if (name != e.name || le16(h + 8) != e.method) v->refuse(e.name, "arc_headers");
    return e.offset + 30 + name_len + le16(h + 28);
}

// A link's target, resolved from the link's own folder, must stay inside the top folder.
void check_link(const zip_entry &e, const std::string &target, update_archive_report *out,
                verdict_so_far *v) {
    std::vector<std::string_view> at = path_parts(e.name);
    if (target.empty() || rooted(target) || target.find('\0') != std::string::npos || at.size() < 2)
        return v->refuse(e.name, "arc_link_out", target);
    std::string top(at[0]);
    at.pop_back();
    for (std::string_view part : path_parts(target)) {
        if (part != "..") {
            at.push_back(part);
            continue;
        }
        at.pop_back();
        if (at.empty()) return v->refuse(e.name, "arc_link_out", target);
    }
    out->links.push_back({without_slash(e.name), target, joined(at, at.size())});
}

// No entry is written through a link, and no link's way to its target passes another one.
void check_link_ways(const std::vector<zip_entry> &entries, update_archive_report *out,
                     verdict_so_far *v) {
    std::unordered_set<std::string> links;
    for (const update_archive_link &l : out->links) links.insert(l.name);
    if (links.empty()) return;
    for (const zip_entry &e : entries) {
        std::vector<std::string_view> parts = path_parts(e.name);
        for (size_t n = 1; n < parts.size(); ++n)
            if (links.count(joined(parts, n))) return v->refuse(e.name, "arc_under_link");
    }
    for (const update_archive_link &l : out->links) {
        std::vector<std::string_view> parts = path_parts(l.resolved);
        for (size_t n = 1; n < parts.size(); ++n)
            if (links.count(joined(parts, n))) return v->refuse(l.name, "arc_link_chain", l.target);
    }
}

void check_entry(FILE *f, const zip_entry &e, const zip_end &end, update_archive_report *out,
                 verdict_so_far *v) {
    if (e.name.empty() || e.name.find('\0') != std::string::npos || !name_stays_in(e.name))
        v->refuse(e.name, "arc_name");
    if (e.kind == KIND_SPECIAL) v->refuse(e.name, "arc_special");
    if ((e.flags & 1) || (e.method != 0 && e.method != 8)) v->refuse(e.name, "arc_method");
    uint64_t data_at = data_offset(f, e, end.list_at, v);
    if (data_at == 0) return v->damage(e.name);
    if ((e.flags & 1) || (e.method != 0 && e.method != 8)) return;
    std::string data;
    size_t keep = e.kind == KIND_LINK ? LINK_TARGET_MAX + 1 : 0;
    int rc = read_entry(f, e, data_at, end.list_at, keep, &data);
    if (rc == 1) return v->damage(e.name);
    if (rc == 2) return v->refuse(e.name, "arc_lies");
    if (e.kind != KIND_LINK) return;
    if (data.size() > LINK_TARGET_MAX) return v->refuse(e.name, "arc_link_out", data.substr(0, 64));
    check_link(e, data, out, v);
}

} // namespace

int update_archive_check(const char *path, update_archive_report *out) {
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
    zip_end end{};
    int found = find_end(f.get(), static_cast<uint64_t>(size), &end);
    if (found == 2) v.refuse("", "arc_too_big");
    std::vector<zip_entry> entries;
    if (found == 1 || (found == 0 && !read_list(f.get(), end, &entries, &v)) ||
        (found == 0 && entries.empty()))
        v.damage("");
    // the listed sizes alone settle a refusal for size: nothing is inflated then
    uint64_t total = 0;
    for (const zip_entry &e : entries) {
        total += e.size;
        if (total > UNPACK_LIMIT) {
            v.refuse(e.name, "arc_too_big");
            entries.clear();
            break;
        }
    }
    for (const zip_entry &e : entries) check_entry(f.get(), e, end, out, &v);
    check_link_ways(entries, out, &v);
    out->listed_total = total;
    out->entries.reserve(entries.size());
    for (const zip_entry &e : entries)
        out->entries.push_back({e.name, e.kind == KIND_DIR ? 'd' : e.kind == KIND_LINK ? 'l' : 'f',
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
