/*
 * Drives the recovery from page to page. QWizard calls validateCurrentPage before it moves
 * forward, which checks the current page and hands its choices on; once the page has changed,
 * OnPageChanged activates the new one. Buttons are set through bit masks applied from the event
 * queue. Requests to close pass through ConfirmClose, which can stop an unfinished scan or save
 * after a question. Pages must be added in the order of the PAGE_ constants, because lookups such
 * as ScanPage() go by that number.
 */
#include "wizard/Wizard.h"

#include "app/AboutDlg.h"
#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/Programs.h"
#include "engine/Driver.h"
#include "wizard/Artwork.h"
#include "wizard/DestinationCheck.h"
#include "wizard/Step0Page.h"
#include "wizard/Step1Page.h"
#include "wizard/Step1_2Page.h"
#include "wizard/Step2Page.h"
#include "wizard/Step3Page.h"
#include "wizard/Step4Page.h"
#include "wizard/Step5Page.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QUrl>

bool CWizard::s_bAbortInProgress = false;

namespace {
// Taller than any screen: the watermark's label shows the top of it, as tall as the page.
constexpr int WATERMARK_STRIP_HEIGHT = 2400;
}

namespace {
enum {
    ID_MENU_BUTTON = 1040,
    ID_CHECK_FOR_UPDATES = 32777,
    ID_HELP_FINDER = 57667,
    ID_APP_ABOUT = 57664,
};
}

CWizard::CWizard(QWidget* parent)
    : QWizard(parent)
{
    InitArtwork();
    setWizardStyle(QWizard::ModernStyle);
    setWindowTitle(QStringLiteral("Tarvex Snapmend Recovery Wizard"));
    setWindowIcon(ProgramIcon());
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setPixmap(QWizard::LogoPixmap, WizardHeader());
    setSizeGripEnabled(true);

    // "Menu..." sits at the bottom left, apart from the wizard buttons.
    setOption(QWizard::HaveCustomButton1, true);
    setButtonText(QWizard::CustomButton1, LoadLangQString("IDS_MENU_BUTTON", QStringLiteral("Menu...")));
    button(QWizard::CustomButton1)->setProperty("controlId", int(ID_MENU_BUTTON));
    setButtonLayout({QWizard::CustomButton1, QWizard::Stretch, QWizard::BackButton, QWizard::NextButton,
                     QWizard::FinishButton, QWizard::CancelButton});

    m_pMenu = new QMenu(this);
    m_pUpdateAction = m_pMenu->addAction(LoadLangQString("IDS_MENU_UPDATE", QStringLiteral("Check for Updates...")));
    m_pMenu->addSeparator();
    m_pHelpAction = m_pMenu->addAction(LoadLangQString("ID_HELP_FINDER", QStringLiteral("&Help Topics")));
    m_pAboutAction = m_pMenu->addAction(LoadLangQString("ID_APP_ABOUT", QStringLiteral("&About Tarvex Snapmend")));
    m_pUpdateAction->setData(int(ID_CHECK_FOR_UPDATES));
    m_pHelpAction->setData(int(ID_HELP_FINDER));
    m_pAboutAction->setData(int(ID_APP_ABOUT));
    m_pHelpAction->setShortcut(QKeySequence::HelpContents);
    // Added to the window as well, so that the help shortcut works while the menu is closed.
    addAction(m_pHelpAction);
    connect(m_pUpdateAction, &QAction::triggered, this, &CWizard::OnCheckForUpdates);
    connect(m_pHelpAction, &QAction::triggered, this, &CWizard::OnHelpTopics);
    connect(m_pAboutAction, &QAction::triggered, this, &CWizard::OnAbout);
    connect(this, &QWizard::customButtonClicked, this, [this](int which) {
        if (which == QWizard::CustomButton1)
            OnMenuButton();
    });

    // Back and Finish go through the frame's own handling first.
    QAbstractButton* back = button(QWizard::BackButton);
    // QWizard has already connected the button to its own slot; left in place, one click would run
    // both that slot and OnBack and go back twice.
    back->disconnect(this);
    connect(back, &QAbstractButton::clicked, this, &CWizard::OnBack);
    QAbstractButton* finish = button(QWizard::FinishButton);
    // QWizard's own slot would close the wizard without the question asked in OnFinish.
    finish->disconnect(this);
    connect(finish, &QAbstractButton::clicked, this, &CWizard::OnFinish);

    connect(this, &QWizard::currentIdChanged, this, &CWizard::OnPageChanged);

    // Big enough for the widest page. The window may grow; it never gets lower than it
    // opens (it would shrink when it leaves the watermark pages otherwise), and never
    // narrower than the buttons need.
    resize(760, 540);
    setMinimumSize(640, 540);
}

// The base class deletes the pages after this body, so they are still whole while StopTask waits
// for the worker and dispatches its calls to them.
CWizard::~CWizard()
{
    // No worker may outlive the pages it reports to.
    for (int id : {int(PAGE_SCAN), int(PAGE_SAVE)})
        if (auto* task = qobject_cast<CThreadPropertyPage*>(page(id)))
            task->StopTask();
}

// The id is the number of pages added so far: 0 for the first, 1 for the second. A page added out
// of order would get another page's number, and the cast in its lookup would give null.
void CWizard::AddPage(CWizardPageBase* newPage)
{
    const int index = int(pageIds().size());
    setPage(index, newPage);
    if (index == PAGE_WELCOME || index == PAGE_COMPLETION)
        newPage->setPixmap(QWizard::WatermarkPixmap, WizardWatermarkStrip(WATERMARK_STRIP_HEIGHT));
}

CStep0Page* CWizard::WelcomePage() const { return qobject_cast<CStep0Page*>(page(PAGE_WELCOME)); }
CStep1Page* CWizard::DevicePage() const { return qobject_cast<CStep1Page*>(page(PAGE_DEVICE)); }
CStep1_2Page* CWizard::FileTypePage() const { return qobject_cast<CStep1_2Page*>(page(PAGE_FILE_TYPES)); }
CStep2Page* CWizard::ScanPage() const { return qobject_cast<CStep2Page*>(page(PAGE_SCAN)); }
CStep3Page* CWizard::DestinationPage() const { return qobject_cast<CStep3Page*>(page(PAGE_DESTINATION)); }
CStep4Page* CWizard::SavePage() const { return qobject_cast<CStep4Page*>(page(PAGE_SAVE)); }
CStep5Page* CWizard::CompletionPage() const { return qobject_cast<CStep5Page*>(page(PAGE_COMPLETION)); }

// Queued rather than applied at once, so the mask takes effect after the handler now running and
// whatever QWizard still does to the buttons in it. Queued masks run in order, so the last one set
// wins. The buttons have not changed yet when this returns.
void CWizard::SetWizardButtons(int mask)
{
    QMetaObject::invokeMethod(this, [this, mask] { ApplyWizardButtons(mask); }, Qt::QueuedConnection);
}

// Finish takes the place of Next when either finish bit is set. PSWIZB_BACK | PSWIZB_FINISH gives
// Back enabled, Next hidden and Finish enabled with the focus; PSWIZB_DISABLEDFINISH alone shows
// Finish greyed and disables Back.
void CWizard::ApplyWizardButtons(int mask)
{
    m_nButtonMask = mask;
    const bool finishInPlace = mask & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH);
    button(QWizard::BackButton)->setEnabled(mask & PSWIZB_BACK);
    QAbstractButton* next = button(QWizard::NextButton);
    QAbstractButton* finish = button(QWizard::FinishButton);
    next->setVisible(!finishInPlace);
    next->setEnabled(!finishInPlace && (mask & PSWIZB_NEXT));
    finish->setVisible(finishInPlace);
    finish->setEnabled(mask & PSWIZB_FINISH);
    if (finishInPlace && (mask & PSWIZB_FINISH))
        finish->setFocus();
}

void CWizard::showEvent(QShowEvent* event)
{
    QWizard::showEvent(event);
    // The watermark's label would otherwise ask for the whole strip's height.
    const auto labels = findChildren<QLabel*>();
    for (QLabel* label : labels) {
        // The strip is recognised by its height, the same constant that AddPage asks for. A
        // minimum height of 1 and the Ignored policy keep it from stretching the page, and the top
        // alignment leaves the surplus cut off below.
        if (label->pixmap().height() == WATERMARK_STRIP_HEIGHT) {
            label->setMinimumSize(label->pixmap().width(), 1);
            label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
    }
}

void CWizard::OnPageChanged(int id)
{
    if (auto* current = qobject_cast<CWizardPageBase*>(page(id)))
        current->Activate();
}

void CWizard::Warn(const char* key, const char* english)
{
    ShowMessageBox(this, LoadLangQString(key, QString::fromUtf8(english)), MB_OK | MB_ICONEXCLAMATION);
}

bool CWizard::validateCurrentPage()
{
    switch (currentId()) {
    case PAGE_DEVICE:
        if (!DevicePage() || !DevicePage()->HasSelection()) {
            Warn("IDS_WIZARD_MSG1", "Please select a storage device to scan");
            return false;
        }
        break;
    case PAGE_FILE_TYPES:
        return HandChoicesToScan();
    case PAGE_SCAN:
        if (!ScanPage() || ScanPage()->SelectedCount() == 0) {
            Warn("IDS_WIZARD_MSG2", "Please select one or more pictures you want to recover");
            return false;
        }
        break;
    case PAGE_DESTINATION:
        if (!CheckDestination())
            return false;
        // Cleared before the save page opens, so that ConfirmClose treats the save as unfinished
        // from the start.
        if (SavePage())
            SavePage()->m_bTaskDone = false;
        break;
    default:
        break;
    }
    return QWizard::validateCurrentPage();
}

// Gives the driver to the scan page and copies the type checkboxes into the driver's selection row
// by row, before the wizard moves on, so the scan page opens with both in place. Without a
// selected device nothing is changed and the wizard stays where it is.
bool CWizard::HandChoicesToScan()
{
    CStep1Page* devices = DevicePage();
    CLogicalDriver* driver = devices ? devices->GetSelectedDevice() : nullptr;
    if (!driver)
        return false;
    if (CStep2Page* scan = ScanPage()) {
        scan->SetDriver(driver);
        scan->m_bTaskDone = false;
    }
    if (CStep1_2Page* types = FileTypePage()) {
        for (int row = 0; row < TYPE_ROW_COUNT; ++row)
            driver->m_typeSelection.SetRow(row, types->IsRowChecked(row));
    }
    return true;
}

bool CWizard::CheckDestination()
{
    const QString folder = DestinationPage() ? DestinationPage()->m_strFolder : QString();
    if (folder.isEmpty()) {
        Warn("IDS_WIZARD_MSG3", "Please select a location to save pictures");
        return false;
    }
    // Asked before PrepareDestination, so that a No leaves no folder made. Any answer but Yes
    // keeps the user on the page.
    if (IsOnScannedDevice(folder)) {
        const QString text = LoadLangQString("IDS_WIZARD_MSG6",
            QStringLiteral("You are about to restore picture to the same driver it was erased from, which is not recommended"));
        if (ShowMessageBox(this, text, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }
    // The save starts on Next: the folder is made now, or refused while the user can
    // still choose another.
    const QString problem = PrepareDestination(folder);
    // An empty text means the folder is ready; otherwise the text is the reason to show.
    if (!problem.isEmpty()) {
        ShowMessageBox(this, problem, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

void CWizard::OnBack()
{
    if (currentId() == PAGE_SCAN) {
        SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        // The finds will go with the next scan (or a Refresh of the devices).
        if (CStep2Page* scan = ScanPage())
            scan->StopThumbnails();
    }
    back();
}

void CWizard::OnFinish()
{
    if (currentId() == PAGE_COMPLETION) {
        // True means stay. After a Yes the wizard ends through accept(), since reject() would ask
        // a second time.
        if (ConfirmClose(PAGE_COMPLETION))
            return;
        CStep5Page* done = CompletionPage();
        CStep4Page* save = SavePage();
        if (done && save && done->BrowseChecked() && !save->m_strFolder.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(save->m_strFolder));
    }
    accept();
}

// In a QDialog, Cancel, Escape and the window's close button come here, so each of them meets the
// question.
void CWizard::reject()
{
    if (ConfirmClose(currentId()))
        return;
    QWizard::reject();
}

// Returns true when the wizard must stay open. With an unfinished scan or save it does so whatever
// the answer: Yes stops the worker but leaves the wizard on its page, and closing takes a further
// request. Otherwise the closing question decides, and only Yes gives false.
bool CWizard::ConfirmClose(int activeIndex)
{
    // Stays null on the other pages, which go straight to the closing question.
    CThreadPropertyPage* task = nullptr;
    if (activeIndex == PAGE_SCAN)
        task = ScanPage();
    else if (activeIndex == PAGE_SAVE)
        task = SavePage();

    if (task && !task->m_bTaskDone) {
        // A second request while the question is open, or while the stop is dispatching
        // events, is ignored (for the save as for the scan: both stops dispatch events).
        if (s_bAbortInProgress)
            return true;
        s_bAbortInProgress = true;
        const QString text = LoadLangQString("IDS_WIZARD_MSG4", QStringLiteral("Abort current operation?"));
        if (ShowMessageBox(this, text, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            task->StopTask();
            if (activeIndex == PAGE_SCAN && ScanPage())
                ScanPage()->StopAnimation();
            // The page stays in use after a stop, so Back and Next are offered again.
            SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        }
        s_bAbortInProgress = false;
        return true;
    }
    const QString text = LoadLangQString("IDS_WIZARD_MSG5", QStringLiteral("Do you really want to close the program?"));
    return ShowMessageBox(this, text, MB_YESNO | MB_ICONQUESTION) != IDYES;
}

void CWizard::OnMenuButton()
{
    QAbstractButton* menuButton = button(QWizard::CustomButton1);
    // popup() returns at once, unlike exec(); the choice arrives through the actions' triggered
    // signals.
    m_pMenu->popup(menuButton->mapToGlobal(menuButton->rect().bottomLeft()));
}

void CWizard::OnCheckForUpdates()
{
    StartUpkeeper(false);   // a failed start is not reported
}

void CWizard::OnHelpTopics()
{
    OpenHelpTopics();
}

void CWizard::OnAbout()
{
    CAboutDlg about(this);
    about.exec();
}
