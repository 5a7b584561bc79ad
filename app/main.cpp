// Snapmend: recovers lost pictures and media from cards, sticks, disks and disk images.
#include "app/CommandLine.h"
#include "app/SnapmendApp.h"

#include <QApplication>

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

    CSnapmendApp app;
    app.InitInstance();
    return app.ExitInstance();
}
