// Reading a child's output to its end, as the tests wait for a launcher or a script.
#pragma once

#include "test_util.h"
#include "work/proc.h"

#include <chrono>

// Hands each output line of `p` to `take` until the child has ended and all its output is read
// (true), or `limit` has passed (false); it pauses only while nothing is there to read.
template <class Take>
bool child_read_to_end(proc *p, Take take, std::chrono::seconds limit = HANG_LIMIT) {
    char line[1024];
    return wait_until(
        [&] {
            int got;
            while ((got = proc_read_line(p, line, sizeof line)) == 1) take(line);
            return got == -1;
        },
        limit);
}
