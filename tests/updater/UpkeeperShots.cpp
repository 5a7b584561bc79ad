// Not a test: shows Upkeeper's real window and presses its action button the given number
// of times, one press every 1.5 s, so that each state can be captured under Xvfb.
//   upkeeper_shots PRESSES
#include "updater/UpdaterDlg.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int presses = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 0;
    CUpdaterDlg dlg(false);
    dlg.InitDialog();
    for (int i = 1; i <= presses; ++i)
        QTimer::singleShot(1500 * i, &dlg, [&dlg] { dlg.OnAction(); });
    dlg.show();
    return app.exec();
}
