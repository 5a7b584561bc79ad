// The save page: saves the finds selected on the scan page into the destination folder
// on the worker thread, with a bar for the current file and one for the batch.
#pragma once

#include "engine/SaveBatch.h"
#include "wizard/ThreadPropertyPage.h"

#include <QList>
#include <QString>

#include <cstdint>

class CDirEntry;
class QLabel;
class QLineEdit;
class QProgressBar;

class CStep4Page : public CThreadPropertyPage, public ISaveBatchObserver {
    Q_OBJECT
public:
    enum { IDD = 110 };
    explicit CStep4Page(QWidget* parent = nullptr);
    ~CStep4Page() override;

    QString m_strFolder;           // copy of the destination, taken at each activation
    uint32_t m_nSelected = 0;      // selected items when the batch starts
    // What became of the batch's finds: written completely; an existing file of the name
    // kept (the answer No); not saved (no file could be made, a write failed, or a link,
    // folder or other non-file has the name). A stopped find counts in none of them.
    std::atomic<int> m_nSaved{0};
    std::atomic<int> m_nKept{0};
    std::atomic<int> m_nNotSaved{0};

    bool RunStep() override;
    // The batch's events, on the worker thread.
    void OnFileProgress(uint64_t bytesDone, uint64_t bytesTotal) override;
    OverwriteAnswer OnOverwrite(const std::string& name) override;
    void OnError(SaveReason reason, const std::string& text) override;
    void OnFileDone(const CFSFile& find, size_t index, const SaveOutcome& outcome) override;

    QProgressBar* FileProgress() const { return m_pFileProgress; }
    QProgressBar* BatchProgress() const { return m_pBatchProgress; }
    QLabel* BatchCounter() const { return m_pBatchCounter; }

protected:
    void OnInitDialog() override;
    void OnSetActive() override;
    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    // The finds to save, taken from the scan page's selection on the user-interface
    // thread when the batch starts (the worker never touches the list itself).
    QList<CDirEntry*> m_batch;

    QLineEdit* m_pLocation = nullptr;
    QProgressBar* m_pFileProgress = nullptr;
    QProgressBar* m_pBatchProgress = nullptr;
    QLabel* m_pBatchCounter = nullptr;
};
