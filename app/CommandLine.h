// The program's command line: `snapmend [IMAGE...]`, the disk images to offer on the device
// page (a file manager's "Open with" passes them, as paths or file: URLs), and the
// informational options, which are answered before any window system is touched so that
// `snapmend --help` and `snapmend --version` work on a terminal without a display.
#pragma once

#include <optional>
#include <string>

#include <QString>
#include <QStringList>

struct CommandLine {
    QStringList images;   // in the order given
    bool showHelp = false;
    bool showVersion = false;
    QString error;        // an unknown option; empty when the line is fine
};

// Reads the arguments after the program's name (Qt's own options already taken out).
CommandLine ParseCommandLine(const QStringList& arguments);

// The text of `snapmend --help`.
std::string WizardHelpText();

// The text of `snapmend --version`: "snapmend <version>".
std::string WizardVersionText();

// Prints the help or the version when the command line asks for one (-h, --help,
// --version, before a "--") and returns the exit status; nullopt when the program
// should start.
std::optional<int> AnswerInformationOptions(int argc, const char* const* argv);
