// Snapmend: recovers lost pictures and media from cards, sticks, disks and disk images.
#include "app/SnapmendApp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tarvex"));
    QApplication::setApplicationName(QStringLiteral("Snapmend"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvex Snapmend"));
    QApplication::setDesktopFileName(QStringLiteral("snapmend"));

    CSnapmendApp app;
    app.InitInstance();
    return app.ExitInstance();
}
