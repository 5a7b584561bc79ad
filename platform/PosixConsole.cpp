/*
 * Describes the terminal behind stderr and reads the user's answers from standard input with plain
 * POSIX calls.
 */
#include "platform/Console.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/StopEvent.h"

void PrepareConsole()
{
}

bool StderrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

int TerminalWidth()
{
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    // Also the answer when stderr is redirected, as the ioctl fails then.
    return 80;
}

bool ReadAnswerLine(std::string& line)
{
    // Byte by byte, so that a Ctrl-C (the handler has no SA_RESTART) ends the wait.
    line.clear();
    while (true) {
        char c;
        ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got == 1) {
            if (c == '\n')
                return true;
            line += c;
            continue;
        }
        if (got < 0 && errno == EINTR && !StopRequested())
            continue;
        // At the end of input a last line without a newline still counts; a stop or a read error
        // gives false.
        return got == 0 && !line.empty();
    }
}

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}
