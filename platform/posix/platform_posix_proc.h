// What the POSIX desktop code needs of a child process beyond the portable interface.
#pragma once

#include "platform.h"

#include <sys/types.h>

// The child's process number (its window carries it in _NET_WM_PID).
pid_t plat_proc_pid(const plat_process *p);
