// Reading zip archives: the central directory (zipdir's, zip64 too), stored and deflated entries.
#include "zip_read.h"

#include "platform.h"
#include "zipdir.h"

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>

// Debian's stb (2.27) reports the end of the data too soon when a stream's last codes sit in
// its last bytes; the zlib streams it was written for end with a 4-byte checksum, and this
// padding stands in for it (a cut stream still fails, on its size or its CRC).
static constexpr size_t PADDING = 8;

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

static zip_entry entry_of(const zipdir_entry &listed) {
    zip_entry e;
    e.flags = listed.flags;
    e.method = listed.method;
    e.dos_time = listed.dos_time;
    e.dos_date = listed.dos_date;
    e.crc = listed.crc;
    e.packed = listed.packed;
    e.size = listed.size;
    e.header_at = listed.offset;
    const auto *name = reinterpret_cast<const unsigned char *>(listed.name.data());
    if (e.flags & 0x0800)
        e.name = listed.name;
    else
        e.name = cp437_to_utf8(name, listed.name.size());
    return e;
}

int zip_open(const char *path, zip_archive *zip, std::string *error) {
    *zip = zip_archive();
    int64_t size = 0;
    if (!plat_file_size(path, &size) || !(zip->file = plat_fopen(path, "rb"))) {
        *error = "can't be read";
        return -1;
    }
    zip->file_size = static_cast<uint64_t>(size);
    zipdir_end end;
    std::vector<zipdir_entry> listed;
    int found = zipdir_find_end(zip->file, zip->file_size, ZIPDIR_READABLE, &end);
    int r = 1;
    if (found == ZIPDIR_NONE)
        r = 0;
    else if (found != ZIPDIR_FOUND)
        r = damaged(error, "its end records don't hold together");
    else if (end.split)
        r = damaged(error, "it spans several disks");
    else if (!zipdir_read_list(zip->file, end, ZIPDIR_READABLE, &listed))
        r = damaged(error, "its table of contents is cut short");
    if (r != 1) {
        zip_close(zip);
        return r;
    }
    for (const zipdir_entry &e : listed) zip->entries.push_back(entry_of(e));
    return 1;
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
    unsigned char local[ZIPDIR_LOCAL_SIZE];
    if (!read_at(zip->file, entry.header_at, local, sizeof local) ||
        zipdir_le32(local) != ZIPDIR_LOCAL_SIG)
        return entry_fails(error, entry, "damaged (its header is missing)");
    uint64_t data_at =
        entry.header_at + ZIPDIR_LOCAL_SIZE + zipdir_le16(local + 26) + zipdir_le16(local + 28);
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
