/*
 * Scans a drive on the worker thread and lists what turns up while the window stays usable.
 * OnFound, on the worker, queues each find and orders its thumbnail. The pool's callback queues
 * the finished thumbnails. OnTick, on a timer, moves both queues into the model, and
 * m_handoverLock guards the queues between the threads. The list shows the model through a filter,
 * so a row number of the list need not be the model's. The pool has to be stopped before the finds
 * or the model are destroyed.
 */
#include "wizard/Step2Page.h"

#include "app/Language.h"
#include "app/Translate.h"
#include "display/FileProperties.h"
#include "display/Preview.h"
#include "display/Thumbnail.h"
#include "engine/DirEntry.h"
#include "engine/Driver.h"
#include "display/DateTaken.h"
#include "display/ThumbnailPool.h"
#include "wizard/Artwork.h"
#include "wizard/FindFilter.h"
#include "wizard/FindFilterBar.h"
#include "wizard/ThumbListCtrl.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {
enum {
    IDC_THUMB_LIST = 1002,
    IDC_PROGRESS = 1003,
    IDC_STATUS = 1033,
    IDC_UNIT_COUNTER = 1034,
    IDC_SELECT_ALL = 1013,
    IDC_ANIMATION = 1035,
    IDC_FOUND_COUNTER = 1048,
    IDC_FOUND_LABEL = 1049,
};

// How often the page looks at the sweep and takes in new finds and thumbnails.
constexpr int kTickMs = 80;
}

CStep2Page::CStep2Page(QWidget* parent)
    : CThreadPropertyPage(IDD, parent)
{
    setTitle(LoadLangQString("IDS_PAGE2_HEADERTITLE", QStringLiteral("Searching for recoverable pictures")));
    setSubTitle(LoadLangQString("IDS_PAGE2_HEADERSUBTITLE",
        QStringLiteral("Wait till the wizard scans the disk and finds lost pictures. When scan complete, select "
                       "pictures that you want to recover, then click 'Next'")));

    // The list sits on the filter and the filter on the model: finds are appended to m_pModel,
    // while every row the list gives out is a row of m_pFilter.
    m_pList = new CThumbListCtrl(this);
    m_pModel = new CThumbListModel(m_pList);
    m_pFilter = new CFindFilterModel(m_pList);
    m_pFilter->setSourceModel(m_pModel);
    m_pList->setModel(m_pFilter);
    SetControlId(m_pList, IDC_THUMB_LIST);
    m_pFilterBar = new CFindFilterBar(this);

    // Called before the pool is built, and so before a thread of the pool can be running.
    PrepareDateTakenReader();
    // The callback may run beside the user-interface thread, so it touches nothing but the locked
    // queue; the widgets are left to TakeThumbnails.
    m_pThumbnails = std::make_unique<CThumbnailPool>([this](CThumbnailResult&& result) {
        std::lock_guard<std::mutex> guard(m_handoverLock);
        m_newThumbnails.push_back(std::move(result));
    });
    // The model asks again for a thumbnail by id. An entry that is not a CFSFile makes the cast
    // null and is passed over.
    m_pModel->SetRedo([this](uint64_t id, CDirEntry* entry) {
        if (auto* file = dynamic_cast<CFSFile*>(entry))
            m_pThumbnails->Redo(id, *file);
    });

    m_pProgress = new QProgressBar(this);
    m_pProgress->setTextVisible(false);
    // A range of 0 to 1 at value 0 draws an empty bar. Qt would show a range of 0 to 0 as a moving
    // busy bar.
    m_pProgress->setRange(0, 1);
    m_pProgress->setValue(0);
    SetControlId(m_pProgress, IDC_PROGRESS);

    m_pStatus = new QLabel(QStringLiteral("Scanning..."), this);
    SetControlId(m_pStatus, IDC_STATUS);
    m_pStatus->setWordWrap(true);
    m_pStatus->hide();   // written, shown only when the scan could not finish

    m_pAnimation = new QLabel(this);
    SetControlId(m_pAnimation, IDC_ANIMATION);
    m_pAnimation->setFixedSize(48, 32);
    auto* foundLabel = new QLabel(QStringLiteral("Pictures found:"), this);
    SetControlId(foundLabel, IDC_FOUND_LABEL);
    m_pFoundCounter = new QLabel(QStringLiteral("0"), this);
    SetControlId(m_pFoundCounter, IDC_FOUND_COUNTER);
    m_pFoundCounter->setMinimumWidth(60);

    // The unit counter and the "Select all" box share one place.
    m_pUnitCounter = new QLabel(QStringLiteral("/"), this);
    m_pUnitCounter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetControlId(m_pUnitCounter, IDC_UNIT_COUNTER);
    m_pSelectAll = new QCheckBox(QStringLiteral("Select all"), this);
    SetControlId(m_pSelectAll, IDC_SELECT_ALL);
    m_pSelectAll->hide();

    auto* status = new QHBoxLayout;
    status->addWidget(m_pAnimation);
    status->addWidget(foundLabel);
    status->addWidget(m_pFoundCounter);
    status->addStretch();
    status->addWidget(m_pUnitCounter);
    status->addWidget(m_pSelectAll);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pFilterBar);
    layout->addWidget(m_pList, 1);
    layout->addLayout(status);
    layout->addWidget(m_pStatus);
    layout->addWidget(m_pProgress);

    m_pAnimationTimer = new QTimer(this);
    m_pAnimationTimer->setInterval(90);
    connect(m_pAnimationTimer, &QTimer::timeout, this, [this] {
        if (m_animationFrames.isEmpty())
            return;
        // Wraps to the first picture after the last: with 4 frames, index 3 gives (3 + 1) % 4 = 0.
        m_nAnimationFrame = (m_nAnimationFrame + 1) % int(m_animationFrames.size());
        m_pAnimation->setPixmap(m_animationFrames[m_nAnimationFrame]);
    });

    m_pTick = new QTimer(this);
    m_pTick->setInterval(kTickMs);
    connect(m_pTick, &QTimer::timeout, this, &CStep2Page::OnTick);
    connect(m_pFilterBar, &CFindFilterBar::CriteriaChanged, this, &CStep2Page::OnFilterChanged);
    connect(m_pFilterBar, &CFindFilterBar::OrderChanged, this, [this] { m_pFilter->SetOrder(m_pFilterBar->Order()); });

    // clicked comes from the user's click and not from setChecked, so clearing the box in
    // OnSetActive does not invert the selection.
    connect(m_pSelectAll, &QCheckBox::clicked, this, &CStep2Page::OnSelectAllClicked);
    connect(m_pList, &QWidget::customContextMenuRequested, this, &CStep2Page::OnContextMenu);
    connect(m_pList, &QAbstractItemView::doubleClicked, this, [this] { OnPreview(); });
}

CStep2Page::~CStep2Page()
{
    // Called here and not left to the base class: after this body the members and overrides that
    // the worker uses no longer exist.
    CloseWindow();
    // Members are destroyed in reverse order of declaration, so the lock and the queues would go
    // before the pool whose callback uses them. The explicit reset turns that round.
    m_pThumbnails.reset();   // before the model and the finds go
}

// Without frames m_bAnimation stays false, and the page then never starts the animation timer.
void CStep2Page::OnInitDialog()
{
    m_animationFrames = ScanAnimationFrames();
    m_bAnimation = !m_animationFrames.isEmpty();
    if (m_bAnimation)
        m_pAnimation->setPixmap(m_animationFrames.first());
    TranslateDialog(this, IDD);
}

// Runs each time the page is shown. m_bTaskDone chooses between keeping a finished scan and
// starting a new one from an empty list.
void CStep2Page::OnSetActive()
{
    if (m_bTaskDone) {
        // Back from the destination page: the list and its selection stay.
        m_pUnitCounter->hide();
        m_pSelectAll->show();
        SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        return;
    }
    m_nFound = 0;
    m_pStatus->hide();
    m_pSelectAll->setChecked(false);
    m_pSelectAll->hide();
    m_pUnitCounter->show();
    StopThumbnails();    // before the step destroys the entries
    m_pModel->Clear();
    // The timer runs before the task starts, so the first finds are picked up within about one
    // tick.
    m_pTick->start();
    if (m_bAnimation)
        StartAnimation();
    StartTask();
    // Neither Back nor Next is offered while the worker runs; OnTaskDone brings them back.
    SetWizardButtons(PSWIZB_DISABLEDFINISH);
}

bool CStep2Page::RunStep()
{
    CLogicalDriver* driver = m_pDriver;
    if (!driver)
        return false;   // called again until stopped
    // A rescan starts from nothing: the files known by name first, then the sweep.
    m_bSweeping = true;
    // The count the driver returns is not used. The page counts the model's rows, which become
    // fewer when a picture does not decode.
    uint32_t made = 0;
    driver->Scan(this, made);
    // Cleared before the message goes out: OnTick then leaves the counters alone, and OnTaskDone
    // shows their final value.
    m_bSweeping = false;
    SendIfWindow(WM_TASK_DONE, 0, 0);
    // From here on OnTick may stop the timer, and OnSetActive keeps the list instead of scanning
    // again.
    m_bTaskDone = true;
    return true;
}

void CStep2Page::OnProgress(ScanPhase phase, uint64_t unitsDone, uint64_t)
{
    // The start is told at once; how far the sweep has come the page reads from the
    // driver's counters on its timer, so the sweep never waits for the window.
    if (phase != ScanPhase::Sweeping)
        SendIfWindow(WM_SCAN_PROGRESS, uintptr_t(phase), intptr_t(unitsDone));
}

// Runs on the worker for each find and accepts it without waiting for the decoder. The id ties the
// find to its later thumbnail; ids go on rising over several scans, so a new find never gets the
// id of an old one.
FindVerdict CStep2Page::OnFound(CFSFile& find, CFindBytes& bytes)
{
    if (!IsWindow())
        return FindVerdict::Accepted;   // nobody to show it to: the find counts
    // Listed at once with the placeholder; its thumbnail is made beside the sweep, and a
    // picture that does not decode leaves the list then.
    const uint64_t id = m_nNextId.fetch_add(1);
    {
        // The find is queued before the pool hears of it, so no result can exist for a find not
        // yet handed over. The lock is let go before Add, because the pool's callback takes the
        // same mutex.
        std::lock_guard<std::mutex> guard(m_handoverLock);
        m_newFinds.emplace_back(id, &find);
    }
    m_pThumbnails->Add(id, find, bytes);
    return FindVerdict::Accepted;
}

void CStep2Page::OnTick()
{
    TakeNewFinds();
    TakeThumbnails();
    if (m_pDriver && m_bSweeping) {
        // Relaxed order is enough, as the number is only displayed and no other data is read on
        // the strength of it.
        const uint64_t done = m_pDriver->m_sweepCounters.unitsDone.load(std::memory_order_relaxed);
        if (done != 0)
            OnScanProgress(uintptr_t(ScanPhase::Sweeping), intptr_t(done));
    }
    // Told anew on each tick, so the preference follows the user's scrolling.
    m_pThumbnails->Prefer(m_pList->VisibleIds());
    // The timer outlives the sweep, since thumbnails still come in afterwards. One may arrive
    // between the take above and this test, hence the last take before stopping.
    if (m_bTaskDone && m_pThumbnails->Pending() == 0 && !m_bSweeping) {
        TakeThumbnails();
        m_pTick->stop();
    }
}

void CStep2Page::TakeNewFinds()
{
    std::vector<std::pair<uint64_t, CDirEntry*>> finds;
    {
        // Only the swap happens under the lock; the slower work on the model then does not hold up
        // the sweep. TakeThumbnails does the same.
        std::lock_guard<std::mutex> guard(m_handoverLock);
        finds.swap(m_newFinds);
    }
    if (finds.empty())
        return;
    m_pModel->Append(finds);
    m_nFound = uint32_t(m_pModel->rowCount());
}

void CStep2Page::TakeThumbnails()
{
    std::vector<CThumbnailResult> results;
    {
        std::lock_guard<std::mutex> guard(m_handoverLock);
        results.swap(m_newThumbnails);
    }
    if (results.empty())
        return;
    for (const CThumbnailResult& result : results)
        m_pModel->Apply(result);
    // Counted again after Apply, because a picture that does not decode takes its row with it.
    m_nFound = uint32_t(m_pModel->rowCount());
    UpdateFoundCounter();
}

void CStep2Page::UpdateFoundCounter()
{
    if (!m_pDriver || !m_pDriver->m_pLostFiles)
        return;
    if (m_pFilter->Criteria().IsFiltering()) {
        QString text = LoadLangQString("IDS_PAGE2_SHOWN_OF_FOUND", QStringLiteral("%d shown of %d found"));
        // Fills the first %d, then the one that is left: with 3 and 12 the text becomes "3 shown
        // of %d found", then "3 shown of 12 found". A translation must therefore keep the shown
        // count first.
        text.replace(text.indexOf(QStringLiteral("%d")), 2, QString::number(m_pFilter->rowCount()));
        text.replace(text.indexOf(QStringLiteral("%d")), 2, QString::number(m_pModel->rowCount()));
        m_pFoundCounter->setText(text);
    } else {
        m_pFoundCounter->setText(QString::number(m_pModel->rowCount()));
    }
}

void CStep2Page::OnFilterChanged()
{
    m_pFilter->SetCriteria(m_pFilterBar->Criteria());
    UpdateFoundCounter();
}

size_t CStep2Page::PendingThumbnails() const
{
    // A find can count twice here, once as queued and once as pending in the pool. The sum tells
    // whether work is left, not how many pictures are waiting.
    std::lock_guard<std::mutex> guard(m_handoverLock);
    return m_pThumbnails->Pending() + m_newThumbnails.size() + m_newFinds.size();
}

void CStep2Page::StopThumbnails()
{
    // Cancel comes before the clearing, so results delivered up to then are dropped too. It is
    // called without the lock, which a callback still running would need.
    m_pThumbnails->Cancel();
    std::lock_guard<std::mutex> guard(m_handoverLock);
    m_newFinds.clear();
    m_newThumbnails.clear();
}

intptr_t CStep2Page::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_SCAN_PROGRESS:
        OnScanProgress(wParam, lParam);
        break;
    case WM_TASK_DONE:
        OnTaskDone();
        break;
    default:
        break;
    }
    return 0;
}

void CStep2Page::OnScanProgress(uintptr_t wParam, intptr_t lParam)
{
    CLogicalDriver* driver = m_pDriver;
    if (!driver)
        return;
    const uint32_t first = driver->m_nFirstUnit;
    const uint32_t last = driver->m_nLastUnit;
    // The bar counts in steps small enough for its int range, whatever the unit count.
    const uint64_t span = last >= first ? uint64_t(last - first) : 0;
    // The widest span of 32-bit units is 4294967295, and halved it is 2147483647, just the largest
    // int. Range and value must be divided by the same scale.
    const int scale = span > uint64_t(INT32_MAX) ? 2 : 1;
    switch (ScanPhase(wParam)) {
    case ScanPhase::Preparing:
        m_pStatus->setText(QStringLiteral("Calculating..."));
        m_pUnitCounter->setText(QStringLiteral("%1/%2").arg(first).arg(last));
        m_pProgress->setRange(0, int(span / uint64_t(scale)));
        break;
    case ScanPhase::Started:
        m_pStatus->setText(QStringLiteral("Scanning..."));
        m_pProgress->setValue(0);
        break;
    case ScanPhase::Sweeping: {
        // The unit just handled: the units done count from the first one.
        const uint64_t done = uint64_t(lParam);
        // With first = 2 and done = 10 the unit is 2 + 10 - 1 = 11, and the bar stands at 11 - 2 =
        // 9. If 11 is also the last unit, the span is 9 and the bar is full.
        const uint32_t unit = done == 0 ? first : uint32_t(first + done - 1);
        m_pUnitCounter->setText(QStringLiteral("%1/%2").arg(unit).arg(last));
        UpdateFoundCounter();
        m_pProgress->setValue(int((unit >= first ? uint64_t(unit - first) : 0) / uint64_t(scale)));
        break;
    }
    }
}

void CStep2Page::OnTaskDone()
{
    // The sweep has ended: every find is listed now (thumbnails may still be coming).
    TakeNewFinds();
    TakeThumbnails();
    UpdateFoundCounter();
    if (m_pDriver) {
        // The last tick may lie up to kTickMs back, so the final count is shown here once more.
        const uint64_t done = m_pDriver->m_sweepCounters.unitsDone.load(std::memory_order_relaxed);
        if (done != 0)
            OnScanProgress(uintptr_t(ScanPhase::Sweeping), intptr_t(done));
    }
    m_pStatus->setText(QStringLiteral("Found %1 pictures").arg(m_nFound));
    m_pSelectAll->show();
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    if (m_pDriver && m_pDriver->DeviceLost()) {
        // A card pulled out mid-scan: the finds so far stay listed, but their bytes went
        // with it, so there is nothing to save.
        QString text = LoadLangQString("IDS_PAGE2_DEVICE_REMOVED",
            QStringLiteral("The storage device was removed during the scan. The %d pictures found until then are "
                           "listed, but they cannot be saved without it: put it back, go back to the device page, "
                           "press Refresh and scan it again."));
        text.replace(QStringLiteral("%d"), QString::number(m_pModel->rowCount()));
        m_pStatus->setText(text);
        m_pStatus->show();
        SetWizardButtons(PSWIZB_BACK);
    }
    if (m_bAnimation)
        StopAnimation();
}

void CStep2Page::StartAnimation()
{
    // The first frame is set by hand, because the timer fires only after its first interval.
    m_nAnimationFrame = 0;
    if (!m_animationFrames.isEmpty())
        m_pAnimation->setPixmap(m_animationFrames.first());
    m_pAnimationTimer->start();
}

void CStep2Page::StopAnimation()
{
    m_pAnimationTimer->stop();
}

int CStep2Page::SelectedCount() const
{
    return int(m_pList->SelectedRows().size());
}

QList<int> CStep2Page::SelectedRows() const
{
    return m_pList->SelectedRows();
}

// Rows shift when the filter, the order or the finds change. Keep the entry, not the row, for
// later use.
CDirEntry* CStep2Page::Find(int row) const
{
    return m_pList->EntryAt(row);
}

int CStep2Page::FindCount() const
{
    return m_pFilter->rowCount();
}

int CStep2Page::TotalFindCount() const
{
    return m_pModel->rowCount();
}

void CStep2Page::OnPreview()
{
    PreviewFind(m_pList->SelectedEntries());   // acts only on exactly one selected find
}

void CStep2Page::OnProperties()
{
    ShowFileProperties(m_pList->SelectedEntries());
}

void CStep2Page::OnSelectAll()
{
    m_pList->SelectAll();
}

void CStep2Page::OnInvertSelection()
{
    m_pList->InvertSelection();
}

// Unchecking inverts rather than clears: with all 5 selected none remains, but if the user has
// dropped 2 of them meanwhile, those 2 become the selection.
void CStep2Page::OnSelectAllClicked()
{
    if (m_pSelectAll->isChecked())
        OnSelectAll();
    else
        OnInvertSelection();
}

void CStep2Page::OnContextMenu(const QPoint& position)
{
    QMenu menu(window());
    menu.addAction(LoadLangQString("IDS_MENU_PREVIEW", QStringLiteral("Preview...")), this, &CStep2Page::OnPreview);
    menu.addAction(LoadLangQString("IDS_MENU_FILE_PROPERTIES", QStringLiteral("Properties...")), this,
                   &CStep2Page::OnProperties);
    menu.addSeparator();
    menu.addAction(LoadLangQString("IDS_MENU_SELECT_ALL", QStringLiteral("Select &All")), this, &CStep2Page::OnSelectAll);
    menu.addAction(LoadLangQString("IDS_MENU_DESELECT_ALL", QStringLiteral("In&vert Selection")), this,
                   &CStep2Page::OnInvertSelection);
    // The list reports the position relative to its viewport, so the viewport has to map it to the
    // screen. exec returns once the menu has closed, which lets the menu live on the stack.
    menu.exec(m_pList->viewport()->mapToGlobal(position));
}
