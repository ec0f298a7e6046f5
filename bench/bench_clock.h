// The clocks the benchmark programs read: wall time and CPU time, in seconds.
#pragma once

#include <ctime>
#include <sys/resource.h>

inline double bench_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// User and system time of one usage record.
inline double bench_cpu(const rusage &u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// This process's CPU time, its waited-for children's included: the launcher's code counts
// the programs it runs for the work measured.
inline double bench_cpu_all() {
    rusage self, children;
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return bench_cpu(self) + bench_cpu(children);
}

inline double bench_cpu_self() {
    rusage self;
    getrusage(RUSAGE_SELF, &self);
    return bench_cpu(self);
}
