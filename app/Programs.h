// Starting the programs and documents that live beside Snapmend: the updater, the help.
#pragma once

#include <QString>

// Starts Upkeeper without waiting for it: quiet (argument "q") after a start-up check
// that found a newer version, without arguments from the menu. False when it cannot be
// started (nothing is reported to the user).
bool StartUpkeeper(bool quiet);

// The help's table of contents (Help/index.html), looked for where the language files
// are (app/DataFolders.h); empty when there is none.
QString HelpTopicsFile();

// Opens the help at its table of contents in the desktop's browser.
bool OpenHelpTopics();
