// The player's ROM on its way into the project, and the paths the run owns.
#include "platform.h"
#include "work/work_inner.h"
#include "zipdir.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

namespace {
using file_owner = std::unique_ptr<FILE, int (*)(FILE *)>;
} // namespace

// The largest unpacked size a zip's directory lists, as far as it can be read; 0 when it lists
// none or is no zip. A size too large for 32 bits without its zip64 value counts as too large.
static uint64_t zip_largest_entry(FILE *f, int64_t file_size) {
    std::vector<zipdir_entry> entries;
    zipdir_read(f, static_cast<uint64_t>(file_size), ZIPDIR_READABLE, &entries);
    uint64_t largest = 0;
    for (const zipdir_entry &e : entries) largest = std::max(largest, e.size);
    return largest;
}

uint16_t rom_crc16(const unsigned char *p, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// A header's text field as the screen can show it: printable ASCII, padding cut off.
static void header_text(const unsigned char *p, size_t n, char *out) {
    size_t len = n;
    while (len > 0 && (p[len - 1] == 0 || p[len - 1] == ' ')) --len;
    for (size_t i = 0; i < len; ++i) out[i] = p[i] >= 0x20 && p[i] < 0x7F ? char(p[i]) : '?';
    out[len] = 0;
}

int rom_header_read(const unsigned char *head, size_t n, rom_header *out) {
    *out = {};
    if (n < ROM_HEADER_CHECKED + 2) return 0;
    if (rom_crc16(head, ROM_HEADER_CHECKED) != zipdir_le16(head + ROM_HEADER_CHECKED)) return 0;
    header_text(head, 12, out->title);
    header_text(head + 12, 4, out->code);
    out->used = zipdir_le32(head + 0x80);
    return 1;
}

void rom_label(const rom_header &h, char *out, size_t size) {
    if (h.code[0])
        std::snprintf(out, size, "%s (%s)", h.title[0] ? h.title : "?", h.code);
    else
        std::snprintf(out, size, "%s", h.title[0] ? h.title : "?");
}

// The first bytes of an entry, unpacked (up to n); -1 when the entry can't be read here (an
// unknown method, encryption, a broken stream): only the build can judge it then.
static int entry_head(FILE *f, int64_t file_size, const zipdir_entry &e, unsigned char *out,
                      size_t n) {
    unsigned char local[ZIPDIR_LOCAL_SIZE];
    if ((e.flags & 1) || (e.method != 0 && e.method != 8) ||
        !zipdir_read_at(f, e.offset, local, sizeof local) || zipdir_le32(local) != ZIPDIR_LOCAL_SIG)
        return -1;
    const int64_t data = static_cast<int64_t>(e.offset + ZIPDIR_LOCAL_SIZE +
                                              zipdir_le16(local + 26) + zipdir_le16(local + 28));
    const int64_t room = file_size - data;
    if (room < 0) return -1;
    if (e.method == 0) {
        size_t take = static_cast<size_t>(
            std::min<int64_t>({room, int64_t(n), static_cast<int64_t>(e.size)}));
        return zipdir_read_at(f, static_cast<uint64_t>(data), out, take) ? static_cast<int>(take)
                                                                         : -1;
    }
    // A deflated header is a few hundred bytes in: a little of the stream is enough.
    std::vector<unsigned char> packed(static_cast<size_t>(std::min<int64_t>(room, 64 << 10)));
    if (std::fseek(f, static_cast<long>(data), SEEK_SET) != 0) return -1;
    packed.resize(std::fread(packed.data(), 1, packed.size(), f));
    z_stream z = {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return -1;
    z.next_in = packed.data();
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = out;
    z.avail_out = static_cast<uInt>(n);
    int rc = inflate(&z, Z_SYNC_FLUSH);
    const size_t got = n - z.avail_out;
    inflateEnd(&z);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return -1;
    return static_cast<int>(got);
}

// What one cartridge image of `size` bytes whose first bytes are `head` is.
static int judge(const unsigned char *head, size_t got, uint64_t size, rom_header *h) {
    if (!rom_header_read(head, got, h)) return ROM_NOT_DS;
    return size < h->used ? ROM_CUT_SHORT : ROM_WHOLE;
}

static int check_zip(FILE *f, int64_t file_size, rom_check *out) {
    std::vector<zipdir_entry> entries;
    if (!zipdir_read(f, static_cast<uint64_t>(file_size), ZIPDIR_READABLE, &entries))
        return ROM_NOT_DS;
    for (const zipdir_entry &e : entries)
        out->nds_entries += rom_kind(e.name.c_str()) == ROM_KIND_NDS;
    int first = 0; // the first verdict on a .nds entry: none yet
    bool unjudged = false;
    for (const zipdir_entry &e : entries) {
        if (rom_kind(e.name.c_str()) != ROM_KIND_NDS) continue;
        unsigned char head[ROM_HEADER_SIZE];
        int got = entry_head(f, file_size, e, head, sizeof head);
        if (got < 0) {
            unjudged = true;
            continue;
        }
        rom_header h;
        int verdict = judge(head, static_cast<size_t>(got), e.size, &h);
        if (verdict == ROM_WHOLE) {
            out->header = h;
            std::snprintf(out->entry, sizeof out->entry, "%s", e.name.c_str());
            return ROM_WHOLE;
        }
        if (!first) first = verdict;
    }
    if (unjudged) return ROM_UNJUDGED;
    return first ? first : ROM_ZIP_NO_NDS;
}

int work_rom_check(const char *path, rom_check *out) {
    *out = {};
    int64_t size = 0;
    file_owner f(plat_fopen(path, "rb"), std::fclose);
    // A file that can't be read goes on to the copy, which says what is wrong with it.
    if (!f || !plat_file_size(path, &size)) return out->result = ROM_UNJUDGED;
    if (rom_kind(path) == ROM_KIND_ZIP) return out->result = check_zip(f.get(), size, out);
    unsigned char head[ROM_HEADER_SIZE];
    size_t got = std::fread(head, 1, sizeof head, f.get());
    if (got < sizeof head && std::ferror(f.get())) return out->result = ROM_UNJUDGED;
    return out->result = judge(head, got, static_cast<uint64_t>(size), &out->header);
}

int work_rom_fits(const char *path) {
    int64_t size = 0;
    if (!plat_file_size(path, &size)) return 1; // the copy says what is wrong with it
    // A zip of the largest ROM stored as it is: the ROM, its headers and a little room.
    if (size > WORK_ROM_LIMIT + (1 << 20)) return 0;
    if (rom_kind(path) != ROM_KIND_ZIP) return size <= WORK_ROM_LIMIT;
    file_owner f(plat_fopen(path, "rb"), std::fclose);
    return !f || zip_largest_entry(f.get(), size) <= static_cast<uint64_t>(WORK_ROM_LIMIT);
}

// Through a name that no later run takes for a ROM, so an interrupted copy never leaves half
// a vlm-rom.* behind, and a launcher stopped half way removes even that.
unsigned long work_copy_file(const char *src, const char *dest) {
    std::string part = std::string(dest) + PROJ_PART_SUFFIX;
    file_owner in(plat_fopen(src, "rb"), std::fclose);
    if (!in) return plat_last_error();
    FILE *out = plat_fopen_fresh(part.c_str(), "wb");
    if (!out) return plat_last_error();
    plat_remove_on_exit(part.c_str());
    unsigned long error = plat_file_copy(in.get(), out) ? 0 : plat_last_error();
    // On the disk before it takes the name a later run trusts.
    if (!error && !plat_file_sync(out)) error = plat_last_error();
    if (std::fclose(out) != 0 && !error) error = plat_last_error();
    if (!error && plat_rename(part.c_str(), dest)) {
        plat_remove_on_exit(nullptr);
        return 0;
    }
    if (!error) error = plat_last_error();
    plat_delete(part.c_str());
    plat_remove_on_exit(nullptr);
    return error ? error : 1;
}

void work_remove_stale_parts() {
    // Only the copy's own names: a browser may be downloading the player's ROM into the
    // folder under a ".part" name of its own.
    for (const char *rom : {PROJ_ROM_NDS, PROJ_ROM_ZIP}) {
        std::string path = proj_from_game(rom) + PROJ_PART_SUFFIX;
        if (!plat_is_dir(path.c_str())) plat_delete(path.c_str());
    }
}

int work_clear_way(const char *path) {
    if (!plat_is_dir(path)) return 0;
    for (int n = 1; n < 1000; ++n) {
        std::string aside = std::string(path) + ".in-the-way-" + std::to_string(n);
        if (plat_exists(aside.c_str())) continue;
        if (!plat_rename(path, aside.c_str())) break;
        plat_log("launcher: a folder stood where the file %s belongs: moved to %s\n", path,
                 aside.c_str());
        return 1;
    }
    plat_log("launcher: a folder stands where the file %s belongs and can't be moved "
             "(error %lu): going on without that file\n",
             path, plat_last_error());
    return -1;
}
