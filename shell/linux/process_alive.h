// Whether a process id names a running process, one of another user included.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cerrno>

namespace mivo::shell {

inline bool processAlive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace mivo::shell
