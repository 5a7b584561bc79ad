// The scan page: sweeps the chosen device on the worker thread, shows the progress and
// every find as a thumbnail, and lets the user choose the finds to recover.
#pragma once

#include "engine/ScanObserver.h"
#include "wizard/ThreadPropertyPage.h"

#include <QList>
#include <QPixmap>

class CDirEntry;
class CLogicalDriver;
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
    QList<int> SelectedRows() const;
    // The find shown as item row (user-interface thread).
    CDirEntry* Find(int row) const;
    int FindCount() const;

    void StopAnimation();
    bool m_bAnimation = false;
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

    CLogicalDriver* m_pDriver = nullptr;
    CThumbListCtrl* m_pList = nullptr;
    CThumbListModel* m_pModel = nullptr;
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
