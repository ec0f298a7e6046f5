// The launcher's update apply alone, as the worker does it: from the project's game folder,
// checks the archive, writes the list of what it installs and the apply script into update/
// and runs the script ("new checked": a fresh copy of the version before, the archive not read
// again). Prints "WALL CPU" (seconds, the script's programs included) of the apply alone.
//   bench-apply PROJECT
#include "bench_clock.h"
#include "update.h"
#include "work/work_inner.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

// Keeps the script's last FAILED line, which says what went wrong.
static void on_line(work_run &, const char *line, char *out) {
    if (std::string_view(line).starts_with("FAILED")) std::snprintf(out, 200, "%s", line);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-apply PROJECT\n");
        return 2;
    }
    std::string game = std::string(argv[1]) + "/game";
    if (chdir(game.c_str()) != 0) {
        std::fprintf(stderr, "bench-apply: no folder %s\n", game.c_str());
        return 1;
    }
    double wall0 = bench_now(), cpu0 = bench_cpu_all();
    update_archive_report report;
    if (update_archive_check("../update/download.zip", &report) != ARCHIVE_SOUND ||
        !update_list_write("../update/installed.new.txt", update_list_of(report.entries))) {
        std::fprintf(stderr, "bench-apply: the archive isn't sound\n");
        return 1;
    }
    if (!write_text("../update/launcher-apply.sh", LAUNCHER_APPLY_SH)) {
        std::fprintf(stderr, "bench-apply: can't write the script\n");
        return 1;
    }
    const char *args[] = {"new", "checked", nullptr};
    char reason[200] = "";
    work_run run;
    int code = work_run_script(run, "./update/launcher-apply.sh", args, nullptr, on_line, reason);
    double wall = bench_now() - wall0, cpu = bench_cpu_all() - cpu0;
    if (code != 0) {
        std::fprintf(stderr, "bench-apply: the script ended with %d: %s\n", code, reason);
        return 1;
    }
    std::printf("%.6f %.6f\n", wall, cpu);
    return 0;
}
