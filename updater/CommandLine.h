// Upkeeper's command line: the single word q (in either case) asks for quiet mode, in
// which the check starts at once; anything else starts normally.
#pragma once

#include <QStringList>

// arguments: the program's arguments without the program name. Like a 128-character
// command-line buffer, only the first 128 characters of the blank-joined words count.
bool IsQuietCommandLine(const QStringList& arguments);
