#include "wizard/ThreadPropertyPage.h"

#include "app/MessageBox.h"
#include "platform/StopEvent.h"
#include "wizard/TaskThread.h"

#include <QCoreApplication>

#include <mutex>

namespace {

// Serialises the replacement and release of the stop signal between StartTask, the
// worker's end and StopTask, so it is released exactly once.
std::mutex g_stopReleaseLock;

// Releases the stop signal if it is still `event` (a later task's signal stays).
void ReleaseStopEvent(const std::shared_ptr<CStopEvent>& event)
{
    std::lock_guard<std::mutex> guard(g_stopReleaseLock);
    if (event && g_hStopEvent.Get() == event)
        g_hStopEvent.Reset();
}

} // namespace

CThreadPropertyPage::CThreadPropertyPage(int templateId, QWidget* parent)
    : CWizardPageBase(templateId, parent)
{
}

CThreadPropertyPage::~CThreadPropertyPage()
{
    CloseWindow();
}

void CThreadPropertyPage::CloseWindow()
{
    StopTask();
    m_bWindow.store(false, std::memory_order_release);
}

bool CThreadPropertyPage::StartTask()
{
    auto event = std::make_shared<CStopEvent>();
    {
        std::lock_guard<std::mutex> guard(g_stopReleaseLock);
        g_hStopEvent.Reset(event);
    }
    return g_hTaskThread.Start([this, event] { RunTask(this, event); },
                               [] {
                                   // Wakes a StopTask that waits for events.
                                   if (QCoreApplication* app = QCoreApplication::instance())
                                       QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
                               });
}

void CThreadPropertyPage::TaskThreadProc(CThreadPropertyPage* page)
{
    RunTask(page, g_hStopEvent.Get());
}

void CThreadPropertyPage::RunTask(CThreadPropertyPage* page, const std::shared_ptr<CStopEvent>& event)
{
    for (;;) {
        if (event && event->IsSignalled())
            break;
        if (page && page->RunStep())
            break;
        std::this_thread::yield();
    }
    if (event)
        event->Set();
    ReleaseStopEvent(event);
}

bool CThreadPropertyPage::StopTask()
{
    if (std::shared_ptr<CStopEvent> event = g_hStopEvent.Get()) {
        event->Set();
        // The worker may be waiting for this thread (progress, a question, a find): keep
        // dispatching until it has ended. Its last act posts an event that ends the wait.
        while (g_hTaskThread.IsRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        ReleaseStopEvent(event);
    }
    if (g_hTaskThread)
        g_hTaskThread.Close();
    return true;
}

intptr_t CThreadPropertyPage::SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    intptr_t result = 0;
    CallOnGuiThread([&] { result = OnMessage(message, wParam, lParam); });
    return result;
}

void CThreadPropertyPage::SendIfWindow(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (IsWindow())
        SendMessage(message, wParam, lParam);
}

int CThreadPropertyPage::MessageBox(const std::string& text, uint32_t style)
{
    int answer = IDNO;
    CallOnGuiThread([&] { answer = ShowMessageBox(window(), QString::fromStdString(text), style); });
    return answer;
}

intptr_t CThreadPropertyPage::OnMessage(uint32_t, uintptr_t, intptr_t)
{
    return 0;
}
