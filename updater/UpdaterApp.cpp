/*
 * Sets the application's names and icon; InitInstance drops the program name from the arguments,
 * prepares the dialog before running it and returns its exit status.
 */
#include "updater/UpdaterApp.h"

#include "updater/CommandLine.h"
#include "updater/UpdaterDlg.h"

CUpdaterApp::CUpdaterApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("upkeeper"));
    setOrganizationName(QStringLiteral("Tarvex"));
    setWindowIcon(QIcon(QStringLiteral(":/upkeeper/icons/upkeeper.png")));
}

int CUpdaterApp::InitInstance()
{
    CUpdaterDlg dlg(IsQuietCommandLine(arguments().mid(1)));
    dlg.InitDialog();
    dlg.exec();
    return dlg.GetExitStatus();
}
