// A wizard page that runs its work on one worker thread while the user interface stays
// live. The worker reaches the page only through IWindowSink, whose calls hop to the
// user-interface thread and wait for the answer (the synchronous sends of a window);
// StopTask keeps the user-interface thread's events flowing while it waits for the
// worker, so those calls never deadlock.
#pragma once

#include "engine/WindowSink.h"
#include "wizard/WizardPageBase.h"

#include <QThread>

#include <atomic>
#include <memory>

class CStopEvent;

class CThreadPropertyPage : public CWizardPageBase, public IWindowSink {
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

    // IWindowSink: called from the worker (or directly on the user-interface thread).
    bool IsWindow() const override { return m_bWindow.load(std::memory_order_acquire); }
    intptr_t SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    int MessageBox(const std::string& text, uint32_t style) override;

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
