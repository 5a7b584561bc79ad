// The program's command line: `snapmend [IMAGE...]`, the disk images to offer on the device
// page (a file manager's "Open with" passes them, as paths or file: URLs).
#pragma once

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

// The text of --help.
QString CommandLineUsage();
