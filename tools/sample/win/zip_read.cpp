// Reading zip archives: the central directory (zip64 too), stored and deflated entries.
#include "zip_read.h"

#include "platform.h"

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>

static constexpr uint32_t END_SIG = 0x06054b50;
static constexpr uint32_t END64_SIG = 0x06064b50;
static constexpr uint32_t LOCATOR64_SIG = 0x07064b50;
static constexpr uint32_t CENTRAL_SIG = 0x02014b50;
static constexpr uint32_t LOCAL_SIG = 0x04034b50;
static constexpr size_t END_SIZE = 22;
static constexpr size_t LOCATOR64_SIZE = 20;
static constexpr size_t END64_SIZE = 56;
static constexpr size_t CENTRAL_SIZE = 46;
static constexpr size_t LOCAL_SIZE = 30;
// Debian's stb (2.27) reports the end of the data too soon when a stream's last codes sit in
// its last bytes; the zlib streams it was written for end with a 4-byte checksum, and this
// padding stands in for it (a cut stream still fails, on its size or its CRC).
static constexpr size_t PADDING = 8;
// The end record sits within the last 22 bytes plus a comment of at most 65535.
static constexpr uint64_t END_SEARCH = END_SIZE + 0xFFFF;

static uint16_t u16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

static uint32_t u32(const unsigned char *p) {
    return static_cast<uint32_t>(u16(p)) | static_cast<uint32_t>(u16(p + 2)) << 16;
}

static uint64_t u64(const unsigned char *p) {
    return static_cast<uint64_t>(u32(p)) | static_cast<uint64_t>(u32(p + 4)) << 32;
}

static bool read_at(FILE *f, uint64_t at, void *buf, size_t size) {
    if (at > static_cast<uint64_t>(LLONG_MAX)) return false;
    if (_fseeki64(f, static_cast<long long>(at), SEEK_SET) != 0) return false;
    return std::fread(buf, 1, size, f) == size;
}

static int damaged(std::string *error, const char *what) {
    *error = std::string("damaged zip archive (") + what + ")";
    return -1;
}

// Names without the UTF-8 flag are in the code page of the first zip tools, IBM PC's 437.
static const uint16_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

static std::string cp437_to_utf8(const unsigned char *p, size_t n) {
    std::u16string text;
    for (size_t i = 0; i < n; ++i) text += p[i] < 0x80 ? p[i] : CP437_HIGH[p[i] - 0x80];
    return plat_utf16_to_utf8(text);
}

// The zip64 extra field holds, in this order, only the sizes and offset that the fixed
// fields mark as too large (0xFFFFFFFF).
static bool read_zip64_extra(const unsigned char *extra, size_t n, zip_entry *e) {
    size_t at = 0;
    while (at + 4 <= n) {
        uint16_t id = u16(extra + at), len = u16(extra + at + 2);
        if (at + 4 + len > n) return false;
        if (id == 0x0001) {
            const unsigned char *p = extra + at + 4, *end = p + len;
            for (uint64_t *field : {&e->size, &e->packed, &e->header_at}) {
                if (*field != 0xFFFFFFFF) continue;
                if (p + 8 > end) return false;
                *field = u64(p);
                p += 8;
            }
            return true;
        }
        at += 4 + len;
    }
    return true;
}

static int find_end(zip_archive *zip, uint64_t *end_at, std::vector<unsigned char> *tail) {
    uint64_t span = std::min(zip->file_size, END_SEARCH);
    tail->resize(static_cast<size_t>(span));
    if (span < END_SIZE || !read_at(zip->file, zip->file_size - span, tail->data(), tail->size()))
        return 0;
    for (size_t at = tail->size() - END_SIZE + 1; at-- > 0;) {
        if (u32(tail->data() + at) == END_SIG) {
            *end_at = zip->file_size - span + at;
            tail->erase(tail->begin(), tail->begin() + static_cast<std::ptrdiff_t>(at));
            return 1;
        }
    }
    return 0;
}

static int read_directory(zip_archive *zip, uint64_t end_at, const unsigned char *end,
                          std::string *error) {
    uint64_t count = u16(end + 10), dir_size = u32(end + 12), dir_at = u32(end + 16);
    uint64_t dir_end = end_at;
    unsigned char locator[LOCATOR64_SIZE];
    if (end_at >= LOCATOR64_SIZE &&
        read_at(zip->file, end_at - LOCATOR64_SIZE, locator, sizeof locator) &&
        u32(locator) == LOCATOR64_SIG) {
        unsigned char end64[END64_SIZE];
        uint64_t end64_at = u64(locator + 8);
        if (!read_at(zip->file, end64_at, end64, sizeof end64) || u32(end64) != END64_SIG)
            return damaged(error, "its zip64 end record is missing");
        count = u64(end64 + 32), dir_size = u64(end64 + 40), dir_at = u64(end64 + 48);
        dir_end = end64_at;
    }
    if (u16(end + 4) != 0 || u16(end + 6) != 0) return damaged(error, "it spans several disks");
    if (dir_at > dir_end || dir_size > dir_end - dir_at)
        return damaged(error, "its table of contents lies outside the file");
    if (dir_size > 0x7FFFFFFF) return damaged(error, "its table of contents is too large");
    std::vector<unsigned char> dir(static_cast<size_t>(dir_size));
    if (!dir.empty() && !read_at(zip->file, dir_at, dir.data(), dir.size()))
        return damaged(error, "its table of contents can't be read");
    size_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (at + CENTRAL_SIZE > dir.size() || u32(&dir[at]) != CENTRAL_SIG)
            return damaged(error, "its table of contents is cut short");
        const unsigned char *p = &dir[at];
        size_t name_len = u16(p + 28), extra_len = u16(p + 30), comment_len = u16(p + 32);
        if (at + CENTRAL_SIZE + name_len + extra_len + comment_len > dir.size())
            return damaged(error, "its table of contents is cut short");
        zip_entry e;
        e.flags = u16(p + 8);
        e.method = u16(p + 10);
        e.dos_time = u16(p + 12);
        e.dos_date = u16(p + 14);
        e.crc = u32(p + 16);
        e.packed = u32(p + 20);
        e.size = u32(p + 24);
        e.header_at = u32(p + 42);
        const unsigned char *name = p + CENTRAL_SIZE;
        if (e.flags & 0x0800)
            e.name.assign(reinterpret_cast<const char *>(name), name_len);
        else
            e.name = cp437_to_utf8(name, name_len);
        if (!read_zip64_extra(name + name_len, extra_len, &e))
            return damaged(error, "an entry's zip64 sizes are cut short");
        zip->entries.push_back(std::move(e));
        at += CENTRAL_SIZE + name_len + extra_len + comment_len;
    }
    return 1;
}

int zip_open(const char *path, zip_archive *zip, std::string *error) {
    *zip = zip_archive();
    int64_t size = 0;
    if (!plat_file_size(path, &size) || !(zip->file = plat_fopen(path, "rb"))) {
        *error = "can't be read";
        return -1;
    }
    zip->file_size = static_cast<uint64_t>(size);
    uint64_t end_at = 0;
    std::vector<unsigned char> tail;
    if (!find_end(zip, &end_at, &tail)) {
        zip_close(zip);
        return 0;
    }
    int r = read_directory(zip, end_at, tail.data(), error);
    if (r != 1) zip_close(zip);
    return r;
}

void zip_close(zip_archive *zip) {
    if (zip->file) std::fclose(zip->file);
    zip->file = nullptr;
}

bool zip_is_dir(const zip_entry &entry) {
    return !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
}

static std::array<uint32_t, 256> crc32_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

static uint32_t crc32(const unsigned char *p, size_t n) {
    static const std::array<uint32_t, 256> table = crc32_table();
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFF;
}

static int entry_fails(std::string *error, const zip_entry &entry, const char *why) {
    *error = entry.name + ": " + why;
    return 0;
}

int zip_read_entry(zip_archive *zip, const zip_entry &entry, std::vector<unsigned char> *data,
                   std::string *error) {
    if (entry.flags & 0x0001) return entry_fails(error, entry, "encrypted, which isn't supported");
    if (entry.method != 0 && entry.method != 8)
        return entry_fails(error, entry, "compressed in a way this tool can't read");
    // stb's decoder counts in int.
    if (entry.packed > INT_MAX - PADDING || entry.size > INT_MAX)
        return entry_fails(error, entry, "too large for this tool");
    unsigned char local[LOCAL_SIZE];
    if (!read_at(zip->file, entry.header_at, local, sizeof local) || u32(local) != LOCAL_SIG)
        return entry_fails(error, entry, "damaged (its header is missing)");
    uint64_t data_at = entry.header_at + LOCAL_SIZE + u16(local + 26) + u16(local + 28);
    if (data_at > zip->file_size || entry.packed > zip->file_size - data_at)
        return entry_fails(error, entry, "damaged (the archive is cut short)");
    std::vector<unsigned char> packed(static_cast<size_t>(entry.packed) + PADDING, 0);
    if (entry.packed && !read_at(zip->file, data_at, packed.data(), packed.size() - PADDING))
        return entry_fails(error, entry, "can't be read");
    if (entry.method == 0) {
        if (entry.packed != entry.size)
            return entry_fails(error, entry, "damaged (its sizes disagree)");
        packed.resize(packed.size() - PADDING);
        *data = std::move(packed);
    } else {
        // stb refuses a stream that outgrows the stated size; the byte more only keeps an
        // empty entry's buffer a real one.
        data->assign(static_cast<size_t>(entry.size) + 1, 0);
        int got = stbi_zlib_decode_noheader_buffer(
            reinterpret_cast<char *>(data->data()), static_cast<int>(entry.size),
            reinterpret_cast<const char *>(packed.data()), static_cast<int>(packed.size()));
        if (got < 0 || static_cast<uint64_t>(got) != entry.size)
            return entry_fails(error, entry, "damaged (its compressed data is broken)");
        data->resize(static_cast<size_t>(entry.size));
    }
    if (crc32(data->data(), data->size()) != entry.crc)
        return entry_fails(error, entry, "damaged (its CRC-32 doesn't match)");
    return 1;
}
