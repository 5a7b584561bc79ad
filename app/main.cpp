// Snapmend: recovers lost pictures and media from cards, sticks, disks and disk images.
#include "app/CommandLine.h"
#include "app/SnapmendApp.h"

#include <QApplication>

#include <cstdio>

#ifndef SNAPMEND_VERSION_TEXT
#define SNAPMEND_VERSION_TEXT ""
#endif
#ifndef SNAPMEND_APP_ID
#define SNAPMEND_APP_ID "snapmend"
#endif

int main(int argc, char* argv[])
{
    if (const auto status = AnswerInformationOptions(argc, argv))
        return *status;

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tarvex"));
    QApplication::setApplicationName(QStringLiteral("Snapmend"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvex Snapmend"));
    QApplication::setApplicationVersion(QStringLiteral(SNAPMEND_VERSION_TEXT));
    // The desktop matches the window to its menu entry and icon by this name.
    QApplication::setDesktopFileName(QStringLiteral(SNAPMEND_APP_ID));

    // --help and --version were answered above; what is left are images and Qt's options.
    const CommandLine line = ParseCommandLine(QApplication::arguments().mid(1));
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "snapmend: %s\n%s", qPrintable(line.error), WizardHelpText().c_str());
        return 2;
    }

    CSnapmendApp app;
    app.m_startImages = line.images;
    app.InitInstance();
    return app.ExitInstance();
}
