// A zip's directory read from any bytes under both rules, and the ROM check that reads a
// player's zip through it: nothing is read outside the file, nothing crashes, and what is
// found holds together.
#include "fuzz_input.h"
#include "work/work_inner.h"
#include "zipdir.h"

#include <vector>

using file_owner = std::unique_ptr<FILE, int (*)(FILE *)>;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_enter_scratch();
    fuzz_write_file("rom.zip", data, size);
    file_owner f(std::fopen("rom.zip", "rb"), std::fclose);
    FUZZ_CHECK(f != nullptr);
    for (zipdir_rules rules : {ZIPDIR_AS_GIT, ZIPDIR_READABLE}) {
        zipdir_end end;
        int found = zipdir_find_end(f.get(), size, rules, &end);
        if (found != ZIPDIR_FOUND) continue;
        FUZZ_CHECK(end.list_at <= end.list_end && end.list_end < size);
        if (rules == ZIPDIR_AS_GIT) FUZZ_CHECK(end.list_at + end.list_size == end.list_end);
        std::vector<zipdir_entry> entries;
        zipdir_read_list(f.get(), end, rules, &entries);
        FUZZ_CHECK(entries.size() <= end.count);
    }
    rom_check check;
    int result = work_rom_check("rom.zip", &check);
    FUZZ_CHECK(result == check.result);
    FUZZ_CHECK(result >= ROM_ZIP_NO_NDS && result <= ROM_WHOLE);
    FUZZ_CHECK(check.nds_entries >= 0);
    work_rom_fits("rom.zip");
    return 0;
}
