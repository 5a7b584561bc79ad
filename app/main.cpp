// Snapmend: recovers lost pictures and media from cards, sticks, disks and disk images.
#include "app/CommandLine.h"
#include "app/SnapmendApp.h"

#include <QApplication>

#include <cstdio>

#ifndef SNAPMEND_VERSION_TEXT
#define SNAPMEND_VERSION_TEXT ""
#endif

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tarvex"));
    QApplication::setApplicationName(QStringLiteral("Snapmend"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvex Snapmend"));
    QApplication::setDesktopFileName(QStringLiteral("snapmend"));

    const CommandLine line = ParseCommandLine(QApplication::arguments().mid(1));
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "snapmend: %s\n%s", qPrintable(line.error), qPrintable(CommandLineUsage()));
        return 2;
    }
    if (line.showHelp || line.showVersion) {
        if (line.showHelp)
            std::printf("%s", qPrintable(CommandLineUsage()));
        else
            std::printf("snapmend %s\n", SNAPMEND_VERSION_TEXT);
        return 0;
    }

    CSnapmendApp app;
    app.m_startImages = line.images;
    app.InitInstance();
    return app.ExitInstance();
}
