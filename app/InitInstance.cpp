// The start-up sequence of the program, in its order.
#include "app/Language.h"
#include "app/SnapmendApp.h"
#include "app/Programs.h"
#include "display/TypeIcons.h"
#include "wizard/RecoveryWizard.h"
#include "wizard/Step1Page.h"
#include "wizard/Wizard.h"

#ifdef SNAPMEND_HAVE_UPDATE_HELPER
#include "update/UpdateHelper.h"
#endif

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace {

bool CheckForUpdateSilently()
{
#ifdef SNAPMEND_HAVE_UPDATE_HELPER
    return CUpdateHelper::CheckForUpdate();
#else
    return false;
#endif
}

} // namespace

bool CSnapmendApp::InitInstance()
{
    // The media previews play through Qt Multimedia: nothing to enable for them here.

    // The temporary folder, and the platform (any Linux will do; its version is kept).
    if (!InitProcessValues())
        return false;
    m_strModulePath = QCoreApplication::applicationFilePath();

    LoadSettings();
    SelectLanguageFile(m_nLanguage);
    InstallQtTranslations();

    const bool newerVersion = m_nAutoUpdate != 0 && CheckForUpdateSilently();

    // The type icons are drawn here, on this thread, for the scan's worker to use.
    PrepareTypeIcons();

    RefreshDriverLists();

    std::unique_ptr<CWizard> wizard = CreateRecoveryWizard();
    m_pMainWnd = wizard.get();
    if (CStep1Page* devices = wizard->DevicePage()) {
        // Devices that come and go show up without a click on Refresh.
        devices->StartWatchingDevices();
        // The images of the command line, once the wizard is on screen (a refusal is a
        // message box over it).
        if (!m_startImages.isEmpty())
            QTimer::singleShot(0, devices, [devices, images = m_startImages] { devices->OpenStartImages(images); });
    }

    if (newerVersion)
        StartUpkeeper(true);

    wizard->exec();

    m_pMainWnd = nullptr;
    wizard.reset();   // stops a task that still runs, then deletes the pages
    return false;
}

int CSnapmendApp::ExitInstance()
{
    return 0;
}
