/*
 * Finds processes by walking the numeric folders of /proc and comparing the name behind each exe
 * link, and ends one by signal and polling. HasProcessEnded is the shared test: the search uses it
 * to drop zombies, and EndProcess uses it before, between and after its signals.
 */
#include "updater/ProcessFinder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// The state letter of /proc/<pid>/stat (R, S, D, Z, ...), or 0 when the process is gone.
char ProcessState(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    // "pid (comm) S ...": the name may hold blanks and parentheses, so look after the last ')'.
    const size_t close = line.rfind(')');
    // In "123 (a b) S 1" the last ')' is at index 8 and the state letter at index 10.
    if (close == std::string::npos || close + 2 >= line.size())
        return 0;
    return line[close + 2];
}

} // namespace

std::string ProgramNameOfProcess(pid_t pid)
{
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(4096, '\0');
    const ssize_t n = readlink(link.c_str(), target.data(), target.size());
    // readlink does not report truncation, so a completely filled buffer is treated as unreadable
    // rather than as a shortened name.
    if (n <= 0 || static_cast<size_t>(n) >= target.size())
        return {};
    target.resize(static_cast<size_t>(n));
    constexpr std::string_view deleted = " (deleted)";
    if (target.size() > deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
        target.resize(target.size() - deleted.size());
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

std::vector<pid_t> FindProcessesByProgramName(std::string_view programName)
{
    std::vector<pid_t> found;
    DIR* dir = opendir("/proc");
    if (!dir)
        return found;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(std::string(name)));
        if (pid == self)
            continue;
        if (EqualNoCase(ProgramNameOfProcess(pid), programName) && !HasProcessEnded(pid))
            found.push_back(pid);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

bool HasProcessEnded(pid_t pid)
{
    // Only ESRCH proves that the process is gone; EPERM means it exists but belongs to someone
    // else, so its state is read instead.
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    const char state = ProcessState(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

bool EndProcess(pid_t pid, std::chrono::milliseconds grace)
{
    // kill takes 0 and negative numbers as process groups, so they must never reach it.
    if (pid <= 0)
        return false;
    if (HasProcessEnded(pid))
        return true;
    // The process may end between the test and the signal, which still counts as success.
    if (kill(pid, SIGTERM) != 0)
        return HasProcessEnded(pid);
    const auto step = std::chrono::milliseconds(20);
    // A grace of 3000 ms gives up to 150 looks, 20 ms apart.
    for (auto waited = std::chrono::milliseconds(0); waited < grace; waited += step) {
        if (HasProcessEnded(pid))
            return true;
        std::this_thread::sleep_for(step);
    }
    kill(pid, SIGKILL);
    // SIGKILL takes effect with a delay too, so this waits up to 100 * 20 ms = 2 s before giving
    // up.
    for (int i = 0; i < 100; ++i) {
        if (HasProcessEnded(pid))
            return true;
        std::this_thread::sleep_for(step);
    }
    return false;
}
