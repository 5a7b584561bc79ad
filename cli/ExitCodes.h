// The exit codes of snapmend-cli, as scripts rely on them.
#pragma once

enum ExitCode : int {
    EXIT_DONE = 0,         // finished; every find listed (and saved when asked)
    EXIT_ERROR = 1,        // the source could not be read, a file could not be saved, ...
    EXIT_USAGE = 2,        // the command line itself is wrong
    EXIT_INTERRUPTED = 130 // stopped by Ctrl-C; the finds so far were listed (and saved)
};
