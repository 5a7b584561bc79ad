// The background task pages: starting and stopping the worker, the stop signal's
// release, and a worker that keeps calling into the user-interface thread while it is
// being stopped (no deadlock).
#include "WizardTestSupport.h"

#include "app/MessageBox.h"
#include "platform/StopEvent.h"
#include "wizard/TaskThread.h"
#include "wizard/ThreadPropertyPage.h"

#include <QTest>
#include <QThread>

namespace {

class CTestTaskPage : public CThreadPropertyPage {
public:
    enum Mode { Once, Forever, Chatty };
    explicit CTestTaskPage(Mode mode) : CThreadPropertyPage(999), m_mode(mode) {}
    ~CTestTaskPage() override { CloseWindow(); }

    bool RunStep() override
    {
        ++steps;
        switch (m_mode) {
        case Once:
            break;
        case Forever:
            return false;
        case Chatty:
            // Like a scan: progress on every pass and a question now and then, all of them
            // waiting for the user-interface thread, until the stop signal comes.
            for (intptr_t unit = 0; !StopRequested(); ++unit) {
                SendMessage(WM_SCAN_PROGRESS, 2, unit);
                if (unit % 64 == 63)
                    answers += MessageBox("Overwrite?", MB_YESTOALLNO);
            }
            break;
        }
        SendIfWindow(WM_TASK_DONE, 0, 0);
        m_bTaskDone = true;
        return true;
    }

    std::atomic<int> steps{0};
    std::atomic<int> answers{0};
    int progressMessages = 0;   // user-interface thread only
    int doneMessages = 0;
    bool handledOnGuiThread = true;

protected:
    intptr_t OnMessage(uint32_t message, uintptr_t, intptr_t) override
    {
        handledOnGuiThread = handledOnGuiThread && QThread::currentThread() == thread();
        if (message == WM_SCAN_PROGRESS)
            ++progressMessages;
        if (message == WM_TASK_DONE)
            ++doneMessages;
        return 0;
    }

private:
    Mode m_mode;
};

} // namespace

class TaskPageTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void stopWithoutTask();
    void stopAfterWorkerEnded();
    void stopWorkerThatKeepsCalling();
    void stepRepeatsUntilStopped();
    void secondStartReplacesHandles();
    void destroyingPageStopsTask();
    void stopRacingTheWorkersEnd();
};

void TaskPageTest::cleanup()
{
    QVERIFY(!g_hTaskThread.IsRunning());
    QVERIFY(!g_hStopEvent);
}

void TaskPageTest::stopWithoutTask()
{
    CTestTaskPage page(CTestTaskPage::Once);
    CMessageBoxRecorder boxes([](const QString&, uint32_t) { return IDYES; });
    QVERIFY(page.StopTask());
    QVERIFY(!g_hStopEvent);
    QVERIFY(!g_hTaskThread);
    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(!page.m_bTaskDone);
}

void TaskPageTest::stopAfterWorkerEnded()
{
    CTestTaskPage page(CTestTaskPage::Once);
    QVERIFY(page.StartTask());
    QVERIFY(WaitUntil([&] { return page.doneMessages == 1 && !g_hTaskThread.IsRunning(); }));
    // The worker released the stop signal itself; only the thread handle is left.
    QVERIFY(!g_hStopEvent);
    QVERIFY(bool(g_hTaskThread));
    QVERIFY(page.m_bTaskDone);
    QVERIFY(page.StopTask());
    QVERIFY(!g_hTaskThread);
    QCOMPARE(page.steps.load(), 1);
    QVERIFY(page.handledOnGuiThread);
}

void TaskPageTest::stopWorkerThatKeepsCalling()
{
    QList<bool> onGuiThread;
    CMessageBoxRecorder boxes([&](const QString&, uint32_t) {
        onGuiThread << (QThread::currentThread() == qApp->thread());
        return IDYESTOALL;
    });
    CTestTaskPage page(CTestTaskPage::Chatty);
    QVERIFY(page.StartTask());
    QVERIFY(WaitUntil([&] { return page.progressMessages > 300 && boxes.texts.size() >= 2; }));
    QVERIFY(!page.m_bTaskDone);

    // The worker is blocked in a call to this thread at almost every moment: StopTask
    // must keep serving it, and the step still wraps up with WM_TASK_DONE.
    QVERIFY(page.StopTask());
    QVERIFY(!g_hTaskThread.IsRunning());
    QVERIFY(page.m_bTaskDone);
    QCOMPARE(page.doneMessages, 1);
    QVERIFY(page.handledOnGuiThread);
    QVERIFY(!onGuiThread.contains(false));
    QCOMPARE(page.answers.load(), IDYESTOALL * int(boxes.texts.size()));
}

void TaskPageTest::stepRepeatsUntilStopped()
{
    CTestTaskPage page(CTestTaskPage::Forever);
    QVERIFY(page.StartTask());
    QVERIFY(WaitUntil([&] { return page.steps > 1000; }));
    QVERIFY(page.StopTask());
    const int steps = page.steps;
    QTest::qWait(50);
    QCOMPARE(page.steps.load(), steps);
    QVERIFY(!page.m_bTaskDone);   // a step that never finishes never marks the task done
}

void TaskPageTest::secondStartReplacesHandles()
{
    CTestTaskPage page(CTestTaskPage::Forever);
    QVERIFY(page.StartTask());
    const std::shared_ptr<CStopEvent> first = g_hStopEvent.Get();
    QVERIFY(first);
    QVERIFY(page.StopTask());
    QVERIFY(first->IsSignalled());

    QVERIFY(page.StartTask());
    const std::shared_ptr<CStopEvent> second = g_hStopEvent.Get();
    QVERIFY(second && second != first);
    QVERIFY(!second->IsSignalled());
    QVERIFY(g_hTaskThread.IsRunning());
    QVERIFY(page.StopTask());
}

void TaskPageTest::destroyingPageStopsTask()
{
    CMessageBoxRecorder boxes([](const QString&, uint32_t) { return IDNO; });
    auto* page = new CTestTaskPage(CTestTaskPage::Chatty);
    QVERIFY(page->StartTask());
    QVERIFY(WaitUntil([&] { return page->progressMessages > 50; }));
    delete page;   // waits for the worker, serving its calls meanwhile
    QVERIFY(!g_hTaskThread.IsRunning());
}

void TaskPageTest::stopRacingTheWorkersEnd()
{
    // The worker's own release of the stop signal and StopTask's signal meet at every
    // possible moment; the signal is released once and nothing is left behind.
    CTestTaskPage page(CTestTaskPage::Once);
    for (int round = 0; round < 300; ++round) {
        QVERIFY(page.StartTask());
        if (round % 3 == 1)
            QThread::yieldCurrentThread();
        QVERIFY(page.StopTask());
        QVERIFY(!g_hStopEvent);
        QVERIFY(!g_hTaskThread);
    }
    QCoreApplication::processEvents();
}

QTEST_MAIN(TaskPageTest)
#include "TaskPageTest.moc"
