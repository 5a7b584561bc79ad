// A wizard page that runs its work on one worker thread while the user interface stays
// live. The worker reaches the page only through calls that hop to the user-interface
// thread and wait for the answer (the synchronous sends of a window: SendMessage,
// MessageBox, CallOnGuiThread); StopTask keeps the user-interface thread's events
// flowing while it waits for the worker, so those calls never deadlock.
#pragma once

#include "wizard/WizardPageBase.h"

#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CStopEvent;

// The messages the workers send to their pages, with the numbers the pages know.
enum : uint32_t {
    WM_SCAN_PROGRESS = 1534,   // wParam: the ScanPhase; lParam: units done
    WM_TASK_DONE = 1537,
};

class CThreadPropertyPage : public CWizardPageBase {
    Q_OBJECT
public:
    explicit CThreadPropertyPage(int templateId, QWidget* parent = nullptr);
    // Stops the task first. Derived pages call CloseWindow() in their own destructors,
    // so the messages still in flight reach a complete page.
    ~CThreadPropertyPage() override;

    // Starts the worker for this page; false when it cannot be started.
    bool StartTask();
    // Stops the running task, if any, and waits for the worker, dispatching events
    // meanwhile. Always true.
    bool StopTask();
    // Part of the task, on the worker thread; true when the task is finished.
    virtual bool RunStep() { return false; }

    // The worker's procedure: steps until finished or stopped, then releases the stop
    // signal it was started with.
    static void TaskThreadProc(CThreadPropertyPage* page);

    // True once this page's task ran to its end (also after a stop).
    std::atomic<bool> m_bTaskDone{false};

    // Called from the worker (or directly on the user-interface thread).
    // False once the page's window is gone; nothing is sent to a window that is gone.
    bool IsWindow() const { return m_bWindow.load(std::memory_order_acquire); }
    // The page's handling of a message (OnMessage), on the user-interface thread.
    intptr_t SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Sends only while the page's window is there.
    void SendIfWindow(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // A modal message box owned by the page's window (app/MessageBox.h styles and answers).
    int MessageBox(const std::string& text, uint32_t style);

protected:
    // The page's handling of a message, on the user-interface thread.
    virtual intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Stops the task and marks the window gone; for the start of derived destructors.
    void CloseWindow();

    // Runs f on the user-interface thread and waits for it.
    template <class F>
    void CallOnGuiThread(F&& f)
    {
        if (QThread::currentThread() == thread())
            f();
        else
            QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

private:
    static void RunTask(CThreadPropertyPage* page, const std::shared_ptr<CStopEvent>& event);
    std::atomic<bool> m_bWindow{true};
};
