// Finding and ending a running program by its program file name (Linux: /proc).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// The name of the program file a process runs (the last part of /proc/<pid>/exe, without
// the " (deleted)" mark of a replaced file); empty when it cannot be read (another
// user's process, a kernel thread, a process that has ended).
std::string ProgramNameOfProcess(pid_t pid);

// The processes, in ascending id order, whose program file name equals programName
// without regard to case; the calling process itself is never listed.
std::vector<pid_t> FindProcessesByProgramName(std::string_view programName);

// True when the process no longer runs (it is gone or only waits to be reaped).
bool HasProcessEnded(pid_t pid);

// Asks the process to end (SIGTERM), waits up to grace for it, then ends it for good
// (SIGKILL). True when it has ended.
bool EndProcess(pid_t pid, std::chrono::milliseconds grace);
