// Not a test: walks the whole wizard over a disk image and saves a picture of every page
// (for looking at the layout under Xvfb; see render-pages.sh).
//
//   wizard_screens OUTDIR IMAGE [LANGUAGE [LANGUAGE_FOLDER]]
#include "WizardTestSupport.h"

#include "app/AboutDlg.h"
#include "app/Language.h"
#include "app/SnapmendApp.h"
#include "display/TypeIcons.h"
#include "app/MessageBox.h"
#include "wizard/RecoveryWizard.h"
#include "wizard/Step1Page.h"
#include "wizard/Step1_2Page.h"
#include "wizard/Step2Page.h"
#include "wizard/Step3Page.h"
#include "wizard/Step4Page.h"
#include "wizard/ThumbListCtrl.h"
#include "wizard/Wizard.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>

namespace {

// The condition never holds, so WaitUntil just runs the event loop for its full 400 ms. grab()
// then renders the widget itself, so windows lying over it do not show in the picture.
void Shot(QWidget* window, const QString& dir, const QString& name)
{
    WaitUntil([] { return false; }, 400);   // let the queued button states and painting settle
    window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    QTextStream(stdout) << "saved " << name << ".png\n";
}

} // namespace

// Exits with 2 when arguments are missing and 1 when the image cannot be opened. The pages are
// visited in wizard order, each one working on what was chosen or found on the page before it.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc < 3) {
        QTextStream(stderr) << "usage: wizard_screens OUTDIR IMAGE [LANGUAGE]\n";
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString image = QString::fromLocal8Bit(argv[2]);
    // Without a third argument the language is 9; text that is not a number becomes 0 through
    // toInt().
    const int language = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 9;
    QDir().mkpath(outDir);

    // Lives until main returns, so each message box on the way is echoed and answered with IDYES
    // and the walk needs nobody at the keyboard.
    CMessageBoxRecorder answers([](const QString& text, uint32_t) {
        QTextStream(stdout) << "message box: " << text << "\n";
        return IDYES;
    });

    CSnapmendApp app;
    InitProcessValues();
    QStringList folders = LanguageFolders();
    if (argc > 4)
        folders.prepend(QString::fromLocal8Bit(argv[4]));
    SelectLanguageFile(language, folders);
    InstallQtTranslations();
    PrepareTypeIcons();
    app.RefreshDriverLists();
    // Has to come before AddDiskImage, which gives the device page something to list. This wizard
    // is separate from the one walked below and is gone at the end of the block.
    if (app.m_volumes.empty() && app.m_physicalDrives.empty()) {
        // The device page with nothing to list: its note.
        std::unique_ptr<CWizard> empty = CreateRecoveryWizard();
        empty->show();
        empty->next();
        Shot(empty.get(), outDir, QStringLiteral("1-device-empty"));
    }
    QString error;
    if (!app.AddDiskImage(image, &error)) {
        QTextStream(stderr) << "cannot open " << image << ": " << error << "\n";
        return 1;
    }

    std::unique_ptr<CWizard> wizard = CreateRecoveryWizard();
    wizard->show();
    Shot(wizard.get(), outDir, QStringLiteral("0-welcome"));
    {
        CAboutDlg about(wizard.get());
        about.show();
        Shot(&about, outDir, QStringLiteral("about"));
        wizard->OnMenuButton();
        Shot(wizard->Menu(), outDir, QStringLiteral("menu"));
        wizard->Menu()->hide();
    }

    wizard->next();
    CStep1Page* devices = wizard->DevicePage();
    const auto rows = devices->DeviceRows();
    // last() needs a list that is not empty, another reason for adding the image first.
    devices->DeviceList()->setCurrentItem(rows.last());
    Shot(wizard.get(), outDir, QStringLiteral("1-device"));

    wizard->next();
    CStep1_2Page* types = wizard->FileTypePage();
    for (int row = 0; row <= 7; ++row)
        types->SetRowChecked(row, true);
    types->TypeList()->setCurrentItem(types->Row(2));
    Shot(wizard.get(), outDir, QStringLiteral("2-file-types"));

    wizard->next();
    CStep2Page* scan = wizard->ScanPage();
    // The wait also processes events, which a worker calling into this thread depends on. It ends
    // after two minutes at the latest, and the picture then shows whatever state the scan has
    // reached.
    WaitUntil([scan] { return scan->m_bTaskDone.load(); }, 120000);
    scan->OnSelectAll();
    // With two or more finds, row 1 is taken out of the selection again, so the picture shows both
    // selected and unselected rows.
    if (scan->FindCount() > 1)
        scan->List()->selectionModel()->select(scan->List()->model()->index(1, 0), QItemSelectionModel::Deselect);
    Shot(wizard.get(), outDir, QStringLiteral("3-scan"));

    wizard->next();
    // Removed with its contents when it goes out of scope, so it has to outlive the save task.
    QTemporaryDir destination;
    wizard->DestinationPage()->SetFolder(destination.path() + QStringLiteral("/Recovered"));
    QDir().mkpath(destination.path() + QStringLiteral("/Recovered"));
    Shot(wizard.get(), outDir, QStringLiteral("4-destination"));

    wizard->next();
    WaitUntil([&] { return wizard->SavePage()->m_bTaskDone.load(); }, 120000);
    Shot(wizard.get(), outDir, QStringLiteral("5-save"));

    wizard->next();
    Shot(wizard.get(), outDir, QStringLiteral("6-completion"));

    // Locals are destroyed in reverse order, which would remove the temporary folder before the
    // wizard. The explicit reset ends the wizard while the folder, the app object and the message
    // box hook still exist.
    wizard.reset();
    return 0;
}
