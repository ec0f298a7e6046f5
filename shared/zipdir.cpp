// Reading a zip's end records and central list, checked against each other as far as the
// caller's rules ask.
#include "zipdir.h"

#include <vector>

namespace {

constexpr uint32_t END_SIG = 0x06054b50;
constexpr uint32_t END64_SIG = 0x06064b50;
constexpr uint32_t LOCATOR64_SIG = 0x07064b50;
constexpr uint32_t LIST_SIG = 0x02014b50;
constexpr size_t END_SIZE = 22;
constexpr size_t LOCATOR64_SIZE = 20;
constexpr size_t END64_SIZE = 56;
constexpr size_t LIST_ENTRY_MIN = 46;

// A classic field holds its own value, or all ones where the zip64 record holds it.
bool classic_agrees(uint64_t classic, uint64_t clamp, uint64_t value) {
    return classic == clamp || classic == value;
}

// The zip64 end record, which git writes once there are more than 65,535 entries: its
// locator sits just before the classic record at `end_at`, and the record just before that.
int read_zip64_end(FILE *f, uint64_t end_at, const unsigned char *classic, zipdir_rules rules,
                   zipdir_end *end) {
    unsigned char loc[LOCATOR64_SIZE], rec[END64_SIZE];
    if (end_at < sizeof loc || !zipdir_read_at(f, end_at - sizeof loc, loc, sizeof loc))
        return ZIPDIR_DAMAGED;
    uint64_t loc_at = end_at - sizeof loc, rec_at = zipdir_le64(loc + 8);
    if (rules == ZIPDIR_READABLE) {
        if (rec_at >= loc_at || !zipdir_read_at(f, rec_at, rec, sizeof rec) ||
            zipdir_le32(rec) != END64_SIG)
            return ZIPDIR_DAMAGED;
        end->split =
            zipdir_le32(loc + 4) != 0 || zipdir_le32(rec + 16) != 0 || zipdir_le32(rec + 20) != 0;
    } else {
        if (end_at < sizeof loc + sizeof rec) return ZIPDIR_DAMAGED;
        if (zipdir_le32(loc + 4) != 0 || zipdir_le32(loc + 16) > 1) return ZIPDIR_SPLIT;
        if (rec_at > loc_at - sizeof rec || !zipdir_read_at(f, rec_at, rec, sizeof rec) ||
            zipdir_le32(rec) != END64_SIG || zipdir_le64(rec + 4) != loc_at - rec_at - 12)
            return ZIPDIR_DAMAGED;
        if (zipdir_le32(rec + 16) != 0 || zipdir_le32(rec + 20) != 0 ||
            zipdir_le64(rec + 24) != zipdir_le64(rec + 32))
            return ZIPDIR_SPLIT;
    }
    end->count = zipdir_le64(rec + 32);
    end->list_size = zipdir_le64(rec + 40);
    end->list_at = zipdir_le64(rec + 48);
    end->list_end = rec_at;
    if (rules == ZIPDIR_READABLE) return end->list_at <= rec_at ? ZIPDIR_FOUND : ZIPDIR_DAMAGED;
    if (!classic_agrees(zipdir_le16(classic + 10), 0xffff, end->count) ||
        !classic_agrees(zipdir_le32(classic + 12), 0xffffffff, end->list_size) ||
        !classic_agrees(zipdir_le32(classic + 16), 0xffffffff, end->list_at))
        return ZIPDIR_DAMAGED;
    // entries begin at the file's start and the list ends where the record begins
    return end->list_size <= rec_at && end->list_at == rec_at - end->list_size ? ZIPDIR_FOUND
                                                                               : ZIPDIR_DAMAGED;
}

// The end as git writes it, from the classic record at `end_at` (`p` its bytes).
int take_end_as_git(FILE *f, uint64_t end_at, const unsigned char *p, zipdir_end *end) {
    unsigned char loc[4];
    bool zip64 = end_at >= LOCATOR64_SIZE &&
                 zipdir_read_at(f, end_at - LOCATOR64_SIZE, loc, sizeof loc) &&
                 zipdir_le32(loc) == LOCATOR64_SIG;
    int found = ZIPDIR_FOUND;
    if (zip64) {
        found = read_zip64_end(f, end_at, p, ZIPDIR_AS_GIT, end);
    } else {
        if (zipdir_le16(p + 4) != 0 || zipdir_le16(p + 6) != 0 ||
            zipdir_le16(p + 8) != zipdir_le16(p + 10))
            return ZIPDIR_SPLIT;
        end->count = zipdir_le16(p + 10);
        end->list_size = zipdir_le32(p + 12);
        end->list_at = zipdir_le32(p + 16);
        end->list_end = end_at;
        // entries begin at the file's start: data before them is not from git
        if (end->list_at + end->list_size != end_at) found = ZIPDIR_DAMAGED;
    }
    if (found == ZIPDIR_FOUND && end->count > end->list_size / LIST_ENTRY_MIN)
        found = ZIPDIR_DAMAGED;
    return found;
}

// The end as unzip takes it: the classic record's numbers, or the zip64 record's where a
// locator points to one.
int take_end_readable(FILE *f, uint64_t end_at, const unsigned char *p, zipdir_end *end) {
    end->count = zipdir_le16(p + 10);
    end->list_size = zipdir_le32(p + 12);
    end->list_at = zipdir_le32(p + 16);
    end->list_end = end_at;
    end->split = zipdir_le16(p + 4) != 0 || zipdir_le16(p + 6) != 0;
    unsigned char loc[4];
    if (end_at >= LOCATOR64_SIZE && zipdir_read_at(f, end_at - LOCATOR64_SIZE, loc, sizeof loc) &&
        zipdir_le32(loc) == LOCATOR64_SIG)
        return read_zip64_end(f, end_at, p, ZIPDIR_READABLE, end);
    if (end->count == 0xffff || end->list_at == ZIPDIR_IN_ZIP64 ||
        end->list_size == ZIPDIR_IN_ZIP64)
        return ZIPDIR_DAMAGED; // the numbers are in zip64 records that aren't there
    return end->list_at <= end_at ? ZIPDIR_FOUND : ZIPDIR_DAMAGED;
}

// Sizes and the offset too large for their fields are in the entry's zip64 field, in this
// order; false when one of them is missing, which is left as UINT64_MAX.
bool take_zip64(const unsigned char *extra, size_t length, zipdir_entry *e) {
    uint64_t *wanted[] = {e->size == ZIPDIR_IN_ZIP64 ? &e->size : nullptr,
                          e->packed == ZIPDIR_IN_ZIP64 ? &e->packed : nullptr,
                          e->offset == ZIPDIR_IN_ZIP64 ? &e->offset : nullptr};
    if (!wanted[0] && !wanted[1] && !wanted[2]) return true;
    for (uint64_t *value : wanted)
        if (value) *value = UINT64_MAX;
    for (size_t at = 0; at + 4 <= length;) {
        size_t field = zipdir_le16(extra + at + 2);
        if (at + 4 + field > length) return false;
        if (zipdir_le16(extra + at) == 0x0001) {
            size_t used = 0;
            for (uint64_t *value : wanted) {
                if (!value) continue;
                if (used + 8 > field) return false;
                *value = zipdir_le64(extra + at + 4 + used);
                used += 8;
            }
            return true;
        }
        at += 4 + field;
    }
    return false;
}

} // namespace

uint16_t zipdir_le16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t zipdir_le32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t zipdir_le64(const unsigned char *p) {
    return zipdir_le32(p) | static_cast<uint64_t>(zipdir_le32(p + 4)) << 32;
}

bool zipdir_read_at(FILE *f, uint64_t at, void *buf, size_t n) {
    return at <= 0x7fffffff && std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
           std::fread(buf, 1, n, f) == n;
}

int zipdir_find_end(FILE *f, uint64_t file_size, zipdir_rules rules, zipdir_end *end) {
    *end = zipdir_end{};
    if (file_size < END_SIZE) return rules == ZIPDIR_AS_GIT ? ZIPDIR_DAMAGED : ZIPDIR_NONE;
    uint64_t span = file_size < END_SIZE + 65535 ? file_size : END_SIZE + 65535;
    std::vector<unsigned char> tail(static_cast<size_t>(span));
    if (!zipdir_read_at(f, file_size - span, tail.data(), tail.size())) return ZIPDIR_DAMAGED;
    for (size_t at = tail.size() - END_SIZE + 1; at-- > 0;) {
        const unsigned char *p = tail.data() + at;
        if (zipdir_le32(p) != END_SIG) continue;
        uint64_t end_at = file_size - span + at;
        if (rules == ZIPDIR_READABLE) return take_end_readable(f, end_at, p, end);
        // the comment must reach exactly to the end: anything after it is a cut or a splice
        if (at + END_SIZE + zipdir_le16(p + 20) != tail.size()) continue;
        return take_end_as_git(f, end_at, p, end);
    }
    return rules == ZIPDIR_AS_GIT ? ZIPDIR_DAMAGED : ZIPDIR_NONE;
}

bool zipdir_read_list(FILE *f, const zipdir_end &end, zipdir_rules rules,
                      std::vector<zipdir_entry> *out) {
    // unzip reads on past a list size that is too small, up to the end records
    uint64_t span = rules == ZIPDIR_AS_GIT ? end.list_size : end.list_end - end.list_at;
    std::vector<unsigned char> list(static_cast<size_t>(span));
    if (!list.empty() && !zipdir_read_at(f, end.list_at, list.data(), list.size())) return false;
    if (end.count <= list.size() / LIST_ENTRY_MIN)
        out->reserve(out->size() + static_cast<size_t>(end.count));
    size_t at = 0;
    for (uint64_t i = 0; i < end.count; ++i) {
        if (at + LIST_ENTRY_MIN > list.size()) return false;
        const unsigned char *p = list.data() + at;
        if (zipdir_le32(p) != LIST_SIG) return false;
        size_t name_len = zipdir_le16(p + 28), extra_len = zipdir_le16(p + 30);
        size_t rest = name_len + extra_len + zipdir_le16(p + 32);
        if (at + LIST_ENTRY_MIN + rest > list.size()) return false;
        zipdir_entry e;
        e.name.assign(reinterpret_cast<const char *>(p + LIST_ENTRY_MIN), name_len);
        e.made_by = zipdir_le16(p + 4);
        e.flags = zipdir_le16(p + 8);
        e.method = zipdir_le16(p + 10);
        e.dos_time = zipdir_le16(p + 12);
        e.dos_date = zipdir_le16(p + 14);
        e.crc = zipdir_le32(p + 16);
        e.packed = zipdir_le32(p + 20);
        e.size = zipdir_le32(p + 24);
        e.external = zipdir_le32(p + 38);
        e.offset = zipdir_le32(p + 42);
        bool whole = take_zip64(p + LIST_ENTRY_MIN + name_len, extra_len, &e);
        if (!whole && rules == ZIPDIR_AS_GIT) return false;
        out->push_back(std::move(e));
        at += LIST_ENTRY_MIN + rest;
    }
    return rules == ZIPDIR_READABLE || at == list.size();
}

bool zipdir_read(FILE *f, uint64_t file_size, zipdir_rules rules, std::vector<zipdir_entry> *out) {
    zipdir_end end;
    return zipdir_find_end(f, file_size, rules, &end) == ZIPDIR_FOUND &&
           zipdir_read_list(f, end, rules, out);
}
