// Starting the programs and documents that live beside Snapmend: the updater, the help.
#pragma once

#include <QString>

// The folder of the running program, and where its data lies when it is installed
// (<prefix>/share/snapmend). A file is looked for beside the program first.
QString FindProgramDataFile(const QString& relativePath);

// Starts Upkeeper without waiting for it: quiet (argument "q") after a start-up check
// that found a newer version, without arguments from the menu. False when it cannot be
// started (nothing is reported to the user).
bool StartUpkeeper(bool quiet);

// Opens the help at its table of contents in the desktop's browser.
bool OpenHelpTopics();
