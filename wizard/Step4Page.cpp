/*
 * Saves the finds selected on the scan page and shows how far the work has come. OnSetActive
 * copies the selection and the folder and starts the worker; RunStep there hands the files to
 * SaveBatch with this page as its observer. The observer methods are called during the batch and
 * pass their widget updates to the user-interface thread. The worker reads m_batch and m_strFolder
 * without a lock, so they must not change while it runs.
 */
#include "wizard/Step4Page.h"

#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/Translate.h"
#include "engine/DirEntry.h"
#include "engine/Localization.h"
#include "wizard/OverwriteQuestion.h"
#include "wizard/Step2Page.h"
#include "wizard/Step3Page.h"
#include "wizard/Wizard.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cstring>

namespace {
enum {
    IDC_LOCATION_LABEL = 1046,
    IDC_LOCATION = 1003,
    IDC_CURRENT_LABEL = 1047,
    IDC_FILE_PROGRESS = 1010,
    IDC_SAVING_LABEL = 1015,
    IDC_BATCH_COUNTER = 1016,
    IDC_BATCH_PROGRESS = 1012,
};
constexpr int FILE_BAR_STEPS = 1000;
}

CStep4Page::CStep4Page(QWidget* parent)
    : CThreadPropertyPage(IDD, parent)
{
    setTitle(LoadLangQString("IDS_PAGE4_HEADERTITLE", QStringLiteral("Save pictures")));
    setSubTitle(LoadLangQString("IDS_PAGE4_HEADERSUBTITLE",
        QStringLiteral("Please wait for saving or click 'Cancel', then click 'Next'")));

    auto* locationLabel = new QLabel(QStringLiteral("Save location"), this);
    SetControlId(locationLabel, IDC_LOCATION_LABEL);
    m_pLocation = new QLineEdit(this);
    m_pLocation->setReadOnly(true);
    SetControlId(m_pLocation, IDC_LOCATION);
    auto* currentLabel = new QLabel(QStringLiteral("Current images:"), this);
    SetControlId(currentLabel, IDC_CURRENT_LABEL);
    m_pFileProgress = new QProgressBar(this);
    m_pFileProgress->setTextVisible(false);
    SetControlId(m_pFileProgress, IDC_FILE_PROGRESS);
    auto* savingLabel = new QLabel(QStringLiteral("Saving file..."), this);
    SetControlId(savingLabel, IDC_SAVING_LABEL);
    m_pBatchCounter = new QLabel(QStringLiteral("1/1"), this);
    m_pBatchCounter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetControlId(m_pBatchCounter, IDC_BATCH_COUNTER);
    m_pBatchProgress = new QProgressBar(this);
    m_pBatchProgress->setTextVisible(false);
    SetControlId(m_pBatchProgress, IDC_BATCH_PROGRESS);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(locationLabel, 0, 0, 1, 2);
    layout->addWidget(m_pLocation, 1, 0, 1, 2);
    layout->setRowMinimumHeight(2, 16);
    layout->addWidget(currentLabel, 3, 0, 1, 2);
    layout->addWidget(m_pFileProgress, 4, 0, 1, 2);
    layout->setRowMinimumHeight(5, 16);
    layout->addWidget(savingLabel, 6, 0);
    layout->addWidget(m_pBatchCounter, 6, 1);
    layout->addWidget(m_pBatchProgress, 7, 0, 1, 2);
    layout->setRowStretch(8, 1);
}

CStep4Page::~CStep4Page()
{
    // Done while the members and observer overrides that the worker uses still exist.
    CloseWindow();
}

void CStep4Page::OnInitDialog()
{
    m_pFileProgress->setValue(0);
    m_pBatchProgress->setValue(0);
    TranslateDialog(this, IDD);
}

void CStep4Page::OnSetActive()
{
    CWizard* frame = Wizard();
    if (frame && frame->DestinationPage())
        m_strFolder = frame->DestinationPage()->m_strFolder;
    m_pLocation->setText(QDir::toNativeSeparators(m_strFolder));

    CStep2Page* scan = frame ? frame->ScanPage() : nullptr;
    // A finished batch is not saved again when the page is shown once more.
    if (!m_bTaskDone && scan) {
        // The rows are turned into entries at once, because row numbers change with the filter and
        // the order. The entries are not copied, so the scan's finds must outlive the save.
        const QList<int> rows = scan->SelectedRows();
        m_nSelected = uint32_t(rows.size());
        if (m_nSelected != 0) {
            m_batch.clear();
            for (int row : rows)
                if (CDirEntry* find = scan->Find(row))
                    m_batch << find;
            // The counts are reset before StartTask, as the worker raises them from OnFileDone.
            m_nSaved = 0;
            m_nKept = 0;
            m_nNotSaved = 0;
            m_pFileProgress->setRange(0, FILE_BAR_STEPS);
            m_pFileProgress->setValue(0);
            m_pBatchProgress->setRange(0, int(m_nSelected));
            m_pBatchProgress->setValue(0);
            m_pBatchCounter->setText(QStringLiteral("1/%1").arg(m_nSelected));
            StartTask();
            SetWizardButtons(PSWIZB_DISABLEDFINISH);
        }
    }
}

bool CStep4Page::RunStep()
{
    std::vector<CFSFile*> files;
    // as_const keeps the loop from detaching a shared Qt list, which would copy it. Entries that
    // are not a CFSFile are left out of the files to save.
    for (CDirEntry* entry : std::as_const(m_batch))
        if (auto* file = dynamic_cast<CFSFile*>(entry))
            files.push_back(file);
    // "Yes to All" holds for the rest of the batch; a refused write ends it.
    SaveBatch(files, m_strFolder.toStdString(), false, this);
    // Sent whichever way the batch ended, so the page gets its buttons back after a failure or a
    // stop as well.
    SendIfWindow(WM_TASK_DONE, 0, 0);
    m_bTaskDone = true;
    return true;
}

// 512 of 2048 bytes give 512 * 1000 / 2048 = 250 steps. An empty file counts as full, which avoids
// dividing by zero, and bytesDone is capped at the total. The lambda holds references to the
// parameters, so it must have run before this method returns.
void CStep4Page::OnFileProgress(uint64_t bytesDone, uint64_t bytesTotal)
{
    if (!IsWindow())
        return;
    // Sizes are 64-bit; the bar counts in thousandths of the file.
    CallOnGuiThread([&] {
        m_pFileProgress->setValue(bytesTotal == 0 ? FILE_BAR_STEPS
                                                  : int(std::min(bytesDone, bytesTotal) * FILE_BAR_STEPS / bytesTotal));
    });
}

OverwriteAnswer CStep4Page::OnOverwrite(const std::string& name)
{
    if (!IsWindow())
        return OverwriteAnswer::No;   // nobody to ask: the existing file stays
    // A result other than IDNO and IDYESTOALL counts as Yes, so a button added to the question
    // needs its own case.
    switch (MessageBox(OverwriteQuestion(name), MB_YESTOALLNO | MB_ICONEXCLAMATION)) {
    case IDNO: return OverwriteAnswer::No;
    case IDYESTOALL: return OverwriteAnswer::YesToAll;
    default: return OverwriteAnswer::Yes;
    }
}

// Only tells the user. It returns nothing, so whether the batch goes on is settled in SaveBatch.
void CStep4Page::OnError(SaveReason reason, const std::string& text)
{
    if (!IsWindow())
        return;
    // A write the disk refused ends the batch: an error. A find that could not be made, or
    // whose name is held by something else, is a warning, and the batch goes on.
    if (reason == SaveReason::CannotWrite)
        MessageBox(text, MB_OK | MB_ICONERROR);
    else
        MessageBox(CutToCharacters(text, 511), MB_OK | MB_ICONEXCLAMATION);
}

// The counts are kept even with no window, while the bar moves for saved files alone. Of 5 files
// with 3 saved, 1 kept and 1 failed, the bar ends at 3 of 5. A stopped file enters none of the
// counts.
void CStep4Page::OnFileDone(const CFSFile&, size_t, const SaveOutcome& outcome)
{
    switch (outcome.result) {
    case SaveResult::Saved: ++m_nSaved; break;
    case SaveResult::Skipped:
        if (outcome.reason == SaveReason::KeptExisting)
            ++m_nKept;
        else
            ++m_nNotSaved;
        break;
    case SaveResult::Failed: ++m_nNotSaved; break;
    case SaveResult::Stopped: break;
    }
    // One more file written: the batch bar and counter move on.
    if (outcome.result == SaveResult::Saved && IsWindow()) {
        CallOnGuiThread([&] {
            // QProgressBar reports a value below its minimum after a reset, here -1; taken as 0,
            // the first saved file still shows as 1.
            const int position = m_pBatchProgress->value() < 0 ? 0 : m_pBatchProgress->value();
            m_pBatchCounter->setText(QStringLiteral("%1/%2").arg(position + 1).arg(m_nSelected));
            m_pBatchProgress->setValue(position + 1);
        });
    }
}

intptr_t CStep4Page::OnMessage(uint32_t message, uintptr_t, intptr_t)
{
    if (message == WM_TASK_DONE) {
        // A last file that was skipped or failed can leave this bar part way, so it is filled at
        // the end.
        m_pFileProgress->setValue(m_pFileProgress->maximum());
        SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    }
    return 0;
}
