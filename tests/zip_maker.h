// Zip archives made in memory, entry by entry, with every field a hostile or odd archive may
// carry (no type bits, a listed size that lies, a wrong checksum, headers that disagree), on
// every system the tests run on.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

struct zip_item {
    std::string name;
    std::string data;
    uint32_t mode = 0100644; // the POSIX mode, type bits included; 0: none at all
    bool deflate = true;
    int host = 3;             // who made it: 3 Unix, 0 MS-DOS
    uint16_t method = 0xffff; // a method of its own (for one the checks don't know)
    int64_t listed = -1;      // the size the headers give, when it isn't the real one
    int64_t crc = -1;         // the checksum the headers give, when it isn't the right one
    std::string local_name;   // the name in its own header, when it isn't `name`
    bool locked = false;      // marked as encrypted
    bool zip64 = false;       // sizes and offset in a zip64 field, as zippers that stream write
};

// How the archive ends: zip64 records as git writes them once there are more than 65,535
// entries (`zip64` forces them for fewer), or a classic record that disagrees with them.
struct zip_ending {
    bool zip64 = false;
    int64_t classic_count = -1; // the classic record's count, when it isn't git's
};

inline zip_item zip_file(std::string name, std::string data, uint32_t mode = 0100644,
                         bool deflate = true) {
    zip_item item;
    item.name = std::move(name);
    item.data = std::move(data);
    item.mode = mode;
    item.deflate = deflate;
    return item;
}
inline zip_item zip_dir(std::string name) {
    return zip_file(std::move(name), "", 040755, false);
}
inline zip_item zip_link(std::string name, std::string target) {
    return zip_file(std::move(name), std::move(target), 0120777, false);
}

namespace zip_detail {
inline void put16(std::string &s, uint32_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}
inline void put32(std::string &s, uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}
inline std::string raw_deflate(const std::string &data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
} // namespace zip_detail

// The archive's bytes; `comment` as git writes the commit there.
inline std::string zip_make(const std::vector<zip_item> &items, const std::string &comment = "",
                            const zip_ending &ending = {}) {
    using namespace zip_detail;
    std::string body, list;
    for (const zip_item &it : items) {
        uint16_t method = it.method != 0xffff ? it.method : it.deflate ? 8 : 0;
        std::string packed = method == 8 ? raw_deflate(it.data) : it.data;
        uint32_t crc =
            it.crc >= 0
                ? static_cast<uint32_t>(it.crc)
                : static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(it.data.data()),
                                              static_cast<uInt>(it.data.size())));
        uint32_t size = static_cast<uint32_t>(it.listed >= 0 ? it.listed : it.data.size());
        const std::string &local = it.local_name.empty() ? it.name : it.local_name;
        uint32_t offset = static_cast<uint32_t>(body.size());
        uint16_t flags = it.locked ? 1 : 0;
        put32(body, 0x04034b50);
        put16(body, 20);
        put16(body, flags);
        put16(body, method);
        put32(body, 0x5a210000); // a time in 2025
        std::string extra;
        if (it.zip64) {
            put16(extra, 0x0001);
            put16(extra, 24);
            uint64_t real = it.listed >= 0 ? static_cast<uint64_t>(it.listed) : it.data.size();
            put32(extra, static_cast<uint32_t>(real));
            put32(extra, static_cast<uint32_t>(real >> 32));
            put32(extra, static_cast<uint32_t>(packed.size()));
            put32(extra, 0);
            put32(extra, offset);
            put32(extra, 0);
        }
        uint32_t listed_size = it.zip64 ? 0xffffffff : size;
        uint32_t listed_packed = it.zip64 ? 0xffffffff : static_cast<uint32_t>(packed.size());
        put32(body, crc);
        put32(body, listed_packed);
        put32(body, listed_size);
        put16(body, static_cast<uint32_t>(local.size()));
        put16(body, it.zip64 ? 20 : 0);
        body += local;
        if (it.zip64) {
            // sizes only: a local header has no offset
            put16(body, 0x0001);
            put16(body, 16);
            body += extra.substr(4, 16);
        }
        body += packed;
        put32(list, 0x02014b50);
        put16(list, static_cast<uint32_t>(it.host << 8 | 30));
        put16(list, 20);
        put16(list, flags);
        put16(list, method);
        put32(list, 0x5a210000);
        put32(list, crc);
        put32(list, listed_packed);
        put32(list, listed_size);
        put16(list, static_cast<uint32_t>(it.name.size()));
        put16(list, static_cast<uint32_t>(extra.size()));
        put16(list, 0);
        put16(list, 0);
        put16(list, 0);
        bool folder = !it.name.empty() && it.name.back() == '/';
        put32(list, it.mode << 16 | (folder ? 0x10 : 0));
        put32(list, it.zip64 ? 0xffffffff : offset);
        list += it.name;
        if (it.zip64) list += extra;
    }
    std::string out = body + list;
    bool zip64 = ending.zip64 || items.size() > 0xffff;
    if (zip64) {
        // the record, then its locator, just before the classic record
        uint32_t record_at = static_cast<uint32_t>(out.size());
        put32(out, 0x06064b50);
        put32(out, 44);
        put32(out, 0);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        for (int twice = 0; twice < 2; ++twice) {
            put32(out, static_cast<uint32_t>(items.size()));
            put32(out, 0);
        }
        put32(out, static_cast<uint32_t>(list.size()));
        put32(out, 0);
        put32(out, static_cast<uint32_t>(body.size()));
        put32(out, 0);
        put32(out, 0x07064b50);
        put32(out, 0);
        put32(out, record_at);
        put32(out, 0);
        put32(out, 1);
    }
    // git gives the classic record the count when it fits, else all ones
    uint32_t count = ending.classic_count >= 0 ? static_cast<uint32_t>(ending.classic_count)
                     : items.size() > 0xffff   ? 0xffff
                                               : static_cast<uint32_t>(items.size());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, count);
    put16(out, count);
    put32(out, static_cast<uint32_t>(list.size()));
    put32(out, static_cast<uint32_t>(body.size()));
    put16(out, static_cast<uint32_t>(comment.size()));
    out += comment;
    return out;
}
