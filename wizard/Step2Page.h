// The scan page: sweeps the chosen device on the worker thread, shows the progress and
// every find as a thumbnail, and lets the user choose the finds to recover.
#pragma once

#include "display/ThumbnailPool.h"
#include "engine/ScanObserver.h"
#include "wizard/ThreadPropertyPage.h"

#include <QList>
#include <QPixmap>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CDirEntry;
class CFindFilterBar;
class CFindFilterModel;
class CLogicalDriver;
class CThumbnailPool;

class CThumbListCtrl;
class CThumbListModel;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;

class CStep2Page : public CThreadPropertyPage, public IScanObserver {
    Q_OBJECT
public:
    enum { IDD = 108 };
    explicit CStep2Page(QWidget* parent = nullptr);
    ~CStep2Page() override;

    // The volume driver to scan, handed over by the frame (not owned).
    void SetDriver(CLogicalDriver* driver) { m_pDriver = driver; }
    CLogicalDriver* Driver() const { return m_pDriver; }

    int SelectedCount() const;
    // The selected items, as rows of the shown list.
    QList<int> SelectedRows() const;
    // The find shown as item row (user-interface thread).
    CDirEntry* Find(int row) const;
    // The finds shown (after the filter), and all of them.
    int FindCount() const;
    int TotalFindCount() const;
    // Thumbnails still being made (they keep coming after the sweep has ended).
    size_t PendingThumbnails() const;
    // Stops making thumbnails: before the finds are destroyed (a new scan, the way back).
    void StopThumbnails();

    void StopAnimation();
    bool m_bAnimation = false;
    // The finds listed: those the sweep made, less those whose picture did not decode.
    uint32_t m_nFound = 0;

    // The commands of the context menu.
    void OnPreview();
    void OnProperties();
    void OnSelectAll();
    void OnInvertSelection();

    CThumbListCtrl* List() const { return m_pList; }
    QCheckBox* SelectAllBox() const { return m_pSelectAll; }
    QLabel* FoundCounter() const { return m_pFoundCounter; }
    QLabel* UnitCounter() const { return m_pUnitCounter; }
    QLabel* StatusText() const { return m_pStatus; }
    QProgressBar* Progress() const { return m_pProgress; }
    CFindFilterBar* FilterBar() const { return m_pFilterBar; }
    CThumbListModel* Model() const { return m_pModel; }
    CThumbnailPool* Thumbnails() const { return m_pThumbnails.get(); }

    bool RunStep() override;
    // The sweep's events, on the worker thread.
    void OnProgress(ScanPhase phase, uint64_t unitsDone, uint64_t unitsTotal) override;
    FindVerdict OnFound(CFSFile& find, CFindBytes& bytes) override;

protected:
    void OnInitDialog() override;
    void OnSetActive() override;
    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    // wParam: the ScanPhase; lParam: units done.
    void OnScanProgress(uintptr_t wParam, intptr_t lParam);
    void OnTaskDone();
    void OnSelectAllClicked();
    void OnContextMenu(const QPoint& position);
    void StartAnimation();
    // On the timer while the page is shown: the sweep's counters, the new finds and the
    // thumbnails made since the last tick.
    void OnTick();
    void TakeNewFinds();
    void TakeThumbnails();
    void UpdateFoundCounter();
    void OnFilterChanged();

    CLogicalDriver* m_pDriver = nullptr;
    CThumbListCtrl* m_pList = nullptr;
    CThumbListModel* m_pModel = nullptr;
    CFindFilterModel* m_pFilter = nullptr;
    CFindFilterBar* m_pFilterBar = nullptr;
    QTimer* m_pTick = nullptr;
    std::unique_ptr<CThumbnailPool> m_pThumbnails;
    // Handed over by the sweep and the decoders, taken by the timer.
    mutable std::mutex m_handoverLock;
    std::vector<std::pair<uint64_t, CDirEntry*>> m_newFinds;
    std::vector<CThumbnailResult> m_newThumbnails;
    std::atomic<uint64_t> m_nNextId{1};
    std::atomic<bool> m_bSweeping{false};
    QProgressBar* m_pProgress = nullptr;
    QLabel* m_pStatus = nullptr;
    QLabel* m_pUnitCounter = nullptr;
    QCheckBox* m_pSelectAll = nullptr;
    QLabel* m_pAnimation = nullptr;
    QLabel* m_pFoundCounter = nullptr;
    QTimer* m_pAnimationTimer = nullptr;
    QList<QPixmap> m_animationFrames;
    int m_nAnimationFrame = 0;
};
