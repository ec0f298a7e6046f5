// The downloaded archive's check on any bytes: it never reads outside the file, never
// crashes, and a sound verdict means every link it lists stays inside the top folder.
#include "fuzz_input.h"
#include "update.h"

#include <string_view>

static bool stays_inside(const update_archive_link &link) {
    std::string_view name = link.name, resolved = link.resolved;
    std::string_view top = name.substr(0, name.find('/'));
    return resolved == top || (resolved.starts_with(top) && resolved.size() > top.size() &&
                               resolved[top.size()] == '/');
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_enter_scratch();
    fuzz_write_file("download.zip", data, size);
    update_archive_report report;
    int verdict = update_archive_check("download.zip", &report);
    FUZZ_CHECK(verdict == report.verdict);
    FUZZ_CHECK(verdict == ARCHIVE_SOUND || verdict == ARCHIVE_DAMAGED ||
               verdict == ARCHIVE_REFUSED);
    FUZZ_CHECK((verdict == ARCHIVE_REFUSED) == (report.why_key != nullptr));
    if (verdict == ARCHIVE_SOUND)
        for (const update_archive_link &link : report.links) FUZZ_CHECK(stays_inside(link));
    if (verdict == ARCHIVE_REFUSED) FUZZ_CHECK(!update_archive_why(report).empty());
    return 0;
}
