// Reading zip archives, for the ROM a player gives as a .zip and for the project's
// downloads. The central directory is the archive's table of contents and the only one
// trusted: the local headers are checked, never believed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct zip_entry {
    std::string name; // UTF-8, with the slashes the archive stores
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dos_time = 0;
    uint16_t dos_date = 0;
    uint32_t crc = 0;
    uint64_t packed = 0;
    uint64_t size = 0;
    uint64_t header_at = 0;
};

struct zip_archive {
    FILE *file = nullptr;
    uint64_t file_size = 0;
    std::vector<zip_entry> entries;
};

// 1 open; 0 the file holds no zip end record, so it is no zip at all; -1 it can't be read or
// it is a damaged zip, and `error` says which.
int zip_open(const char *path, zip_archive *zip, std::string *error);
void zip_close(zip_archive *zip);
// A folder entry: its name ends with a slash.
bool zip_is_dir(const zip_entry &entry);
// The whole content of an entry, checked against its CRC-32. 0 and `error` when the data is
// damaged or uses what this reader doesn't know (encryption, another compression).
int zip_read_entry(zip_archive *zip, const zip_entry &entry, std::vector<unsigned char> *data,
                   std::string *error);
