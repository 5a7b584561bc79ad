// The wizard's informational options, answered before any window system is touched so
// that `snapmend --help` and `snapmend --version` work on a terminal without a display.
// Everything else on the command line (disk images, Qt's own options) is left to the
// application.
#pragma once

#include <optional>
#include <string>

// The text of `snapmend --help`.
std::string WizardHelpText();

// The text of `snapmend --version`: "snapmend <version>".
std::string WizardVersionText();

// Prints the help or the version when the command line asks for one (-h, --help,
// --version, before a "--") and returns the exit status; nullopt when the program
// should start.
std::optional<int> AnswerInformationOptions(int argc, const char* const* argv);
