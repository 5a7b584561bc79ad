#include "wizard/Step2Page.h"

#include "app/Language.h"
#include "app/Translate.h"
#include "display/FileProperties.h"
#include "display/Preview.h"
#include "display/Thumbnail.h"
#include "engine/DirEntry.h"
#include "engine/Driver.h"
#include "wizard/Artwork.h"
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
}

CStep2Page::CStep2Page(QWidget* parent)
    : CThreadPropertyPage(IDD, parent)
{
    setTitle(LoadLangQString("IDS_PAGE2_HEADERTITLE", QStringLiteral("Searching for recoverable pictures")));
    setSubTitle(LoadLangQString("IDS_PAGE2_HEADERSUBTITLE",
        QStringLiteral("Wait till the wizard scans the disk and finds lost pictures. When scan complete, select "
                       "pictures that you want to recover, then click 'Next'")));

    m_pList = new CThumbListCtrl(this);
    m_pModel = new CThumbListModel(m_pList);
    m_pList->setModel(m_pModel);
    SetControlId(m_pList, IDC_THUMB_LIST);

    m_pProgress = new QProgressBar(this);
    m_pProgress->setTextVisible(false);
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
    layout->addWidget(m_pList, 1);
    layout->addLayout(status);
    layout->addWidget(m_pStatus);
    layout->addWidget(m_pProgress);

    m_pAnimationTimer = new QTimer(this);
    m_pAnimationTimer->setInterval(90);
    connect(m_pAnimationTimer, &QTimer::timeout, this, [this] {
        if (m_animationFrames.isEmpty())
            return;
        m_nAnimationFrame = (m_nAnimationFrame + 1) % int(m_animationFrames.size());
        m_pAnimation->setPixmap(m_animationFrames[m_nAnimationFrame]);
    });

    connect(m_pSelectAll, &QCheckBox::clicked, this, &CStep2Page::OnSelectAllClicked);
    connect(m_pList, &QWidget::customContextMenuRequested, this, &CStep2Page::OnContextMenu);
    connect(m_pList, &QAbstractItemView::doubleClicked, this, [this] { OnPreview(); });
}

CStep2Page::~CStep2Page()
{
    CloseWindow();
}

void CStep2Page::OnInitDialog()
{
    m_animationFrames = ScanAnimationFrames();
    m_bAnimation = !m_animationFrames.isEmpty();
    if (m_bAnimation)
        m_pAnimation->setPixmap(m_animationFrames.first());
    TranslateDialog(this, IDD);
}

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
    m_pModel->Clear();   // before the step destroys the entries
    if (m_bAnimation)
        StartAnimation();
    StartTask();
    SetWizardButtons(PSWIZB_DISABLEDFINISH);
}

bool CStep2Page::RunStep()
{
    CLogicalDriver* driver = m_pDriver;
    if (!driver)
        return false;   // called again until stopped
    if (driver->m_pLostFiles)
        driver->m_pLostFiles->DestroyChildren();   // a rescan starts from nothing
    driver->SweepUnits(this, m_nFound);
    SendIfWindow(WM_TASK_DONE, 0, 0);
    m_bTaskDone = true;
    return true;
}

void CStep2Page::OnProgress(ScanPhase phase, uint64_t unitsDone, uint64_t)
{
    SendIfWindow(WM_SCAN_PROGRESS, uintptr_t(phase), intptr_t(unitsDone));
}

FindVerdict CStep2Page::OnFound(CFSFile& find, CFindBytes& bytes)
{
    if (!IsWindow())
        return FindVerdict::Accepted;   // nobody to show it to: the find counts
    // Decoded here, on the worker: QImage only.
    const QImage thumbnail = RenderThumbnail(&find, bytes);
    if (thumbnail.isNull())
        return FindVerdict::Rejected;   // a picture that does not decode is not listed
    bool listed = false;
    CallOnGuiThread([&] {
        if (!IsWindow())
            return;
        m_pModel->Append(&find, QPixmap::fromImage(thumbnail));
        listed = true;
    });
    return listed ? FindVerdict::Accepted : FindVerdict::Rejected;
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
        const uint32_t unit = done == 0 ? first : uint32_t(first + done - 1);
        m_pUnitCounter->setText(QStringLiteral("%1/%2").arg(unit).arg(last));
        if (driver->m_pLostFiles)
            m_pFoundCounter->setText(QString::number(m_pModel->rowCount()));
        m_pProgress->setValue(int((unit >= first ? uint64_t(unit - first) : 0) / uint64_t(scale)));
        break;
    }
    }
}

void CStep2Page::OnTaskDone()
{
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

CDirEntry* CStep2Page::Find(int row) const
{
    return m_pModel->Entry(row);
}

int CStep2Page::FindCount() const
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
    menu.exec(m_pList->viewport()->mapToGlobal(position));
}
