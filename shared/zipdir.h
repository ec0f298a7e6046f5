// A zip's directory, read from the archive's end: the end record (zip64 too) and the entries of
// the central list, for the update's archive check, the ROM check and the tests' stand-ins.
// Nothing is unpacked here; what an entry holds is each caller's to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A zip's numbers are little-endian whatever the machine.
uint16_t zipdir_le16(const unsigned char *p);
uint32_t zipdir_le32(const unsigned char *p);
uint64_t zipdir_le64(const unsigned char *p);

// `n` bytes at `at`; false when the file holds fewer there (or `at` is past what fseek takes).
bool zipdir_read_at(FILE *f, uint64_t at, void *buf, size_t n);

constexpr uint32_t ZIPDIR_LOCAL_SIG = 0x04034b50;
constexpr size_t ZIPDIR_LOCAL_SIZE = 30;
// A field of all ones: its value is in the zip64 records.
constexpr uint64_t ZIPDIR_IN_ZIP64 = 0xffffffff;

// How much of the archive's end must agree. An update's archive must end as git ends one: the
// comment reaching the file's end, the list just before the end records, the records agreeing
// with each other. A player's zip or a test's need only be one unzip reads.
enum zipdir_rules { ZIPDIR_AS_GIT, ZIPDIR_READABLE };

enum zipdir_found {
    ZIPDIR_FOUND,
    ZIPDIR_NONE,    // no end record: not a zip at all
    ZIPDIR_DAMAGED, // an end record that doesn't hold together
    ZIPDIR_SPLIT    // the last file of an archive split over several (read as git: refused)
};

struct zipdir_end {
    uint64_t list_at, list_size, count;
    uint64_t list_end; // where the end records begin, which the list comes before
    bool split;        // the records name other disks (only ZIPDIR_READABLE finds such an end)
};

struct zipdir_entry {
    std::string name; // the bytes stored (UTF-8 when flags has 0x800)
    uint16_t made_by, flags, method, dos_time, dos_date;
    uint32_t crc, external; // external: the POSIX mode in its upper half, MS-DOS bits below
    // a zip64 field's value where the classic one is all ones; UINT64_MAX when that is missing
    uint64_t packed, size, offset;
};

// Finds the end of the archive in `f` of `file_size` bytes; ZIPDIR_FOUND with `end` set.
int zipdir_find_end(FILE *f, uint64_t file_size, zipdir_rules rules, zipdir_end *end);
// The entries of the list that `end` found, appended to `out` as far as they can be read:
// false when the list is cut, or (ZIPDIR_AS_GIT) an entry lacks a zip64 value it needs or the
// list holds more than its entries.
bool zipdir_read_list(FILE *f, const zipdir_end &end, zipdir_rules rules,
                      std::vector<zipdir_entry> *out);
// Both: false when there is no readable directory, with the entries read so far in `out`.
bool zipdir_read(FILE *f, uint64_t file_size, zipdir_rules rules, std::vector<zipdir_entry> *out);
