// The console a command-line program runs in: whether stderr is a terminal and how wide
// it is, answers typed on stdin, and the program's arguments as UTF-8.
#pragma once

#include <string>
#include <vector>

// Makes the console take UTF-8 output and, where it can, the escape sequences that
// redraw a line. Call once at start-up.
void PrepareConsole();

// Whether stderr is a terminal that redraws a status line in place.
bool StderrIsTerminal();

// Columns of stderr's terminal; 80 when it does not tell.
int TerminalWidth();

// One line from stdin (without its line break), read so that a stop request (Ctrl-C)
// ends the wait. False at the end of input with nothing read, or when a stop was requested.
bool ReadAnswerLine(std::string& line);

// The arguments as UTF-8 (Windows hands main() the ANSI code page's bytes).
std::vector<std::string> Utf8Arguments(int argc, char** argv);
