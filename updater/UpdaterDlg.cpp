/*
 * Runs the updater window as a small state machine: InitDialog picks Check or Disabled, and
 * OnAction does what the button means in the current state. RunCheck fetches the list and moves to
 * Update when a newer version is offered. RunUpdate deals with a running program, compares the
 * stored list with the verified one and hands the files to CFileDownloader, which reports back
 * through this dialog; FinishUpdate then leads to Complete. The network code pumps events, so
 * clicks can arrive during a run, and m_bBusy holds them off.
 */
#include "updater/UpdaterDlg.h"

#include "updater/ProcessFinder.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#ifndef SNAPMEND_VERSION_TEXT
#define SNAPMEND_VERSION_TEXT "0"
#endif

// The window's pictures live in a static library, whose resources must be registered by hand.
static void InitUpkeeperResources()
{
    // The macro declares a function of its own, so this wrapper has to stay outside the unnamed
    // namespace below.
    Q_INIT_RESOURCE(upkeeper);
}

namespace {

const char* const PRODUCT_NAME = "Snapmend";
// A FILE value is read into 260 bytes; a longer path would be cut into another path.
constexpr size_t MAX_FILE_VALUE_BYTES = 259;
// How long a running Snapmend is given to end by itself before it is killed.
constexpr std::chrono::milliseconds CLOSE_GRACE(3000);

QString NextText() { return QStringLiteral("Next"); }
QString UpdateText() { return QStringLiteral("Update(&U)"); }
QString CompleteText() { return QStringLiteral("Complete(&O)"); }
QString AboutItemText() { return QStringLiteral("&About Upkeeper..."); }

// Why a fetched list announces no update.
QString RefusedListText(UpdateListVerdict verdict)
{
    switch (verdict) {
    case UpdateListVerdict::BadSignature:
        return QStringLiteral("The update list is not signed by Tarvex; nothing is installed");
    case UpdateListVerdict::FileWithoutChecksum:
        return QStringLiteral("The update list does not give the size and SHA-256 of every file; nothing is installed");
    // Covers every other verdict, among them a list in order whose version is simply not newer.
    default:
        return QStringLiteral("Your version is the last version");
    }
}

class CWaitCursor {
public:
    // Qt keeps override cursors on a stack, so these objects may nest as long as each set has its
    // restore; copying is deleted to keep the pairs equal.
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// Marks the dialog busy (action button off) for the length of a check or an update.
class CBusyScope {
public:
    // Only the flag is handled here: the callers disable the button, and SetState enables it again
    // once the flag is down.
    explicit CBusyScope(bool& bBusy) : m_bBusy(bBusy) { m_bBusy = true; }
    ~CBusyScope() { m_bBusy = false; }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    bool& m_bBusy;
};

// The parent widget owns the label, so callers do not delete it.
QLabel* MakeText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

CUpdaterDlg::CUpdaterDlg(bool bQuiet, QWidget* pParent) : QDialog(pParent), m_bQuiet(bQuiet)
{
    InitUpkeeperResources();
    setWindowTitle(Caption());
    setWindowIcon(QIcon(QStringLiteral(":/upkeeper/icons/upkeeper.png")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* band = new QLabel(this);
    band->setObjectName(QStringLiteral("band"));
    band->setPixmap(QPixmap(QStringLiteral(":/upkeeper/bitmaps/band.png")));
    band->setFixedWidth(140);
    band->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* heading = new QLabel(Caption(), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.5);
    heading->setFont(headingFont);

    m_pInstalled = new QListWidget(this);
    m_pInstalled->setObjectName(QStringLiteral("installed"));
    // Room for two lines of text: a font 16 pixels high gives 16 * 2 + 10 = 42.
    m_pInstalled->setFixedHeight(m_pInstalled->fontMetrics().height() * 2 + 10);
    m_pInstalled->setSelectionMode(QAbstractItemView::SingleSelection);

    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("progress"));
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);

    m_pStatus = MakeText(QStringLiteral("Click 'Next' for availability updates"), this);
    m_pStatus->setObjectName(QStringLiteral("status"));
    m_pStatus->setMinimumHeight(m_pStatus->fontMetrics().height() * 2 + 4);
    m_pStatus->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The status shows paths and versions taken from the list, so markup in them must appear as
    // text and not be interpreted.
    m_pStatus->setTextFormat(Qt::PlainText);

    m_pAbout = new QPushButton(AboutItemText(), this);
    m_pAbout->setObjectName(QStringLiteral("about"));
    m_pAbout->setFlat(true);
    m_pAction = new QPushButton(NextText(), this);
    m_pAction->setObjectName(QStringLiteral("action"));
    m_pAction->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pAbout);
    buttons->addStretch(1);
    buttons->addWidget(m_pAction);
    buttons->addWidget(m_pCancel);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(16, 14, 16, 12);
    column->addWidget(heading);
    column->addSpacing(6);
    column->addWidget(MakeText(QStringLiteral("Thank you for using Tarvex Product"), this));
    column->addSpacing(10);
    column->addWidget(MakeText(QStringLiteral("Follow product is installed in your system:"), this));
    column->addWidget(m_pInstalled);
    column->addStretch(1);
    column->addWidget(m_pProgress);
    column->addWidget(m_pStatus);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    column->addLayout(buttons);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(band);
    outer->addLayout(column, 1);
    // The band takes 140 of the 490 pixels, which leaves the column 350, or 318 between its
    // margins; longer texts rely on the word wrap set by MakeText.
    setFixedSize(490, 320);

    connect(m_pAction, &QPushButton::clicked, this, &CUpdaterDlg::OnAction);
    connect(m_pCancel, &QPushButton::clicked, this, &CUpdaterDlg::reject);
    connect(m_pAbout, &QPushButton::clicked, this, &CUpdaterDlg::ShowAbout);

    // The lambda holds this, so the helper must not call it once the dialog is gone.
    m_helper.SetErrorReporter([this](const QString& text) { ShowNetworkError(text); });
    // Keeps the window painted and the Cancel button alive while the network works.
    m_helper.SetEventPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
}

CUpdaterDlg::~CUpdaterDlg() = default;

// To be called after construction and before exec, as CUpdaterApp does. The zero timer fires only
// when an event loop runs, so OnAction is not entered from inside this method.
void CUpdaterDlg::InitDialog()
{
    m_helper.ConnectToServer(true);
    if (m_helper.GetLocalVersion().isEmpty()) {
        SetState(State::Disabled);
    } else {
        m_pInstalled->addItem(QLatin1String(PRODUCT_NAME) + QLatin1Char(' ') + m_helper.GetLocalVersion());
        SetState(State::Check);
    }
    // Quiet mode starts the check at once, once the window is up. Without an installed
    // version there is nothing to check.
    if (m_bQuiet && m_eState == State::Check)
        QTimer::singleShot(0, this, &CUpdaterDlg::OnAction);
}

QString CUpdaterDlg::GetStatusText() const { return m_pStatus->text(); }
QString CUpdaterDlg::GetActionText() const { return m_pAction->text(); }
bool CUpdaterDlg::IsActionEnabled() const { return m_pAction->isEnabled(); }
int CUpdaterDlg::GetProgress() const { return m_pProgress->value(); }

QStringList CUpdaterDlg::GetInstalledLines() const
{
    QStringList lines;
    for (int i = 0; i < m_pInstalled->count(); ++i)
        lines << m_pInstalled->item(i)->text();
    return lines;
}

void CUpdaterDlg::SetState(State eState)
{
    m_eState = eState;
    switch (eState) {
    case State::Check:
        m_pAction->setText(NextText());
        break;
    case State::Update:
        m_pAction->setText(UpdateText());
        break;
    case State::Complete:
        m_pAction->setText(CompleteText());
        break;
    case State::Disabled:
        m_pAction->setText(NextText());
        break;
    }
    // Reads m_bBusy, so the flag has to be cleared before SetState is called at the end of a run;
    // otherwise the button would stay grey with nothing left to enable it.
    m_pAction->setEnabled(eState != State::Disabled && !m_bBusy);
}

void CUpdaterDlg::SetStatus(const QString& strText)
{
    m_pStatus->setText(strText);
    // Draws at once instead of waiting for the event loop, which is not reached during a blocking
    // step such as the wait in EndProcess.
    m_pStatus->repaint();
}

void CUpdaterDlg::SetProgress(int nPercent)
{
    m_pProgress->setValue(nPercent);
}

void CUpdaterDlg::OnAction()
{
    // Events are pumped during a run, so this slot can be entered again from inside RunCheck or
    // RunUpdate; without the test a second run would start within the first.
    if (m_bBusy)
        return;
    switch (m_eState) {
    case State::Update:
        RunUpdate();
        break;
    case State::Complete:
        accept();
        return;
    case State::Check:
        RunCheck();
        break;
    case State::Disabled:
        return;
    }
    // Carries out a close that reject() put off while the run was busy.
    if (m_bCloseWhenIdle)
        QDialog::reject();
}

// A failed request leaves the state at Check, so the user can try again. A newer version leads to
// Update; anything else leads to Disabled, which ends checking for this window.
void CUpdaterDlg::RunCheck()
{
    {
        CBusyScope busy(m_bBusy);
        m_pAction->setEnabled(false);
        SetStatus(QStringLiteral("Connecting to server..."));
        if (!m_helper.RequestUpdateList(true)) {
            SetStatus(QStringLiteral("Can't connect to server"));
        } else {
            SetStatus(QStringLiteral("Read version infomation..."));
            if (m_helper.IsNewerVersion()) {
                SetStatus(QStringLiteral("Finded new version: ") + QLatin1String(PRODUCT_NAME) + QLatin1Char(' ') +
                          m_helper.GetServerVersion());
                m_eState = State::Update;
            } else {
                SetStatus(RefusedListText(m_helper.GetListVerdict()));
                m_eState = State::Disabled;
            }
        }
    }
    // Stands outside the inner block on purpose: the busy scope has ended there, so SetState can
    // enable the button.
    SetState(m_eState);
}

void CUpdaterDlg::RunUpdate()
{
    // This scope lasts until the method returns, which is too late for SetState. The paths that
    // set a new state therefore clear m_bBusy themselves first; the destructor clearing it again
    // does no harm.
    CBusyScope busy(m_bBusy);
    m_pAction->setEnabled(false);
    m_pAbout->setEnabled(false);
    // Turns the About button back on at whichever return the method takes.
    struct CRestore {
        CUpdaterDlg* pDlg;
        ~CRestore()
        {
            pDlg->m_pAbout->setEnabled(true);
        }
    } restore{this};

    const std::vector<pid_t> running = FindRunningProgram();
    if (!running.empty()) {
        // Declining goes back to Update with the button enabled, so the user can close the program
        // and try again.
        if (!AskToCloseRunningProgram(QLatin1String(PRODUCT_NAME) + QLatin1String(" is running! Close it?"))) {
            m_bBusy = false;
            SetState(State::Update);
            return;
        }
        // Looked for again: while the question was open the program may have ended and
        // its process number may now belong to another program. The files are replaced by
        // rename, which a running program does not block, so the update goes on even if
        // the process refuses to end.
        CWaitCursor wait;
        const std::vector<pid_t> stillRunning = FindRunningProgram();
        if (!stillRunning.empty())
            EndProcess(stillRunning.front(), CLOSE_GRACE);
    }

    // The wait cursor of the block above, if there was one, has been restored by now, so the
    // download needs its own.
    CWaitCursor wait;
    QFile copy(m_helper.GetUpdateListPath());
    if (!copy.open(QIODevice::ReadOnly)) {
        // The copy made by the check is gone: nothing is known to install.
        SetStatus(QStringLiteral("Can't read the update list ") + m_helper.GetUpdateListPath());
        FinishUpdate(false);
        return;
    }
    // The copy in the temporary folder is the list that passed the check, or nothing of
    // it is installed.
    if (copy.read(m_helper.GetVerifiedList().size() + 1) != m_helper.GetVerifiedList() ||
        m_helper.GetVerifiedList().isEmpty()) {
        // The read asks for one byte more than the verified list holds, so a copy that merely grew
        // also differs: with 500 verified bytes, a file of 501 is read as 501 and does not match.
        // An empty verified list is refused too, since it would equal an empty file.
        SetStatus(QStringLiteral("The update list has changed since the check; nothing is installed"));
        FinishUpdate(false);
        return;
    }
    CFileDownloader downloader(m_helper, *this);
    // The names come from the helper's parsed list, not from the copy just compared. The first
    // failure ends the run, and files installed before it stay in place. A file kept as ".upg"
    // counts as a success, so the loop goes on.
    for (const CUpdateListFile& file : m_helper.GetUpdateList().files) {
        // The length is counted in bytes: 259 pass, 260 are refused.
        if (file.strServerPath.size() > MAX_FILE_VALUE_BYTES) {
            SetStatus(QStringLiteral("Refused file name: ") + QString::fromStdString(file.strServerPath));
            FinishUpdate(false);
            return;
        }
        if (!Succeeded(downloader.DownloadFile(file))) {
            FinishUpdate(false);
            return;
        }
    }
    FinishUpdate(true);
}

// Both outcomes end in Complete, where the button closes the window. On failure the status is left
// alone, so the reason set by the caller or the downloader stays readable; only success overwrites
// it.
void CUpdaterDlg::FinishUpdate(bool bCompleted)
{
    if (bCompleted) {
        // takeItem hands the item over to the caller, so it must be deleted here. Row 0 is the
        // line with the old version that InitDialog added.
        delete m_pInstalled->takeItem(0);
        m_pInstalled->addItem(QLatin1String(PRODUCT_NAME) + QLatin1Char(' ') + m_helper.GetServerVersion());
        SetStatus(QStringLiteral("Update completed"));
        // An "update.ini" left in the program folder by older updaters is removed; a link
        // or anything but a plain file under that name is left alone.
        const QByteArray leftover = QFile::encodeName(m_helper.GetProgramFolder() + QLatin1String("update.ini"));
        struct stat info {};
        if (lstat(leftover.constData(), &info) == 0 && S_ISREG(info.st_mode))
            unlink(leftover.constData());
    }
    // Must come before SetState, because the scope in RunUpdate is still open at this point.
    m_bBusy = false;
    SetState(State::Complete);
}

bool CUpdaterDlg::AskToCloseRunningProgram(const QString& strQuestion)
{
    return QMessageBox::question(this, Caption(), strQuestion, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

void CUpdaterDlg::ShowNetworkError(const QString& strText)
{
    QMessageBox::warning(this, Caption(), strText);
}

void CUpdaterDlg::ShowStopBox(const QString& strText)
{
    QMessageBox::critical(this, Caption(), strText);
}

std::vector<pid_t> CUpdaterDlg::FindRunningProgram()
{
    // Goes by the program file's name alone, so a copy started from another folder is found as
    // well.
    return FindProcessesByProgramName(CUpdateHelper::PROGRAM_FILE_NAME);
}

void CUpdaterDlg::ShowAbout()
{
    QMessageBox::about(this, QStringLiteral("About Upkeeper"),
                       QStringLiteral("<b>Tarvex Upkeeper</b> %1<br><br>Keeps Tarvex Snapmend up to date.<br>"
                                      "Copyright \u00A9 Tarvex. All rights reserved.")
                           .arg(QLatin1String(SNAPMEND_VERSION_TEXT)));
}

void CUpdaterDlg::reject()
{
    // A running check or update is not broken off; the window closes when it returns.
    if (m_bBusy) {
        // Remembered for OnAction, which closes the window after RunCheck or RunUpdate has
        // returned; closing at once would end the dialog while its methods are still on the stack.
        m_bCloseWhenIdle = true;
        return;
    }
    QDialog::reject();
}

void CUpdaterDlg::contextMenuEvent(QContextMenuEvent* pEvent)
{
    QMenu menu(this);
    QAction* about = menu.addAction(AboutItemText());
    about->setEnabled(!m_bBusy);
    // exec returns null when the menu is dismissed, which never equals the action, so nothing is
    // shown then.
    if (menu.exec(pEvent->globalPos()) == about)
        ShowAbout();
}
