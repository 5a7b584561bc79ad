/*
 * Runs one task on a std::thread and pairs the thread with a flag that tells whether its body has
 * returned. Start drops the earlier pair, launches the thread and then stores the new pair;
 * IsRunning and Close work from that pair under m_lock.
 */
#include "wizard/TaskThread.h"

CTaskThreadHandle g_hTaskThread;

CTaskThreadHandle::~CTaskThreadHandle()
{
    Close();
}

bool CTaskThreadHandle::Start(std::function<void()> body, std::function<void()> afterEnd)
{
    Close();
    // Shared with the thread itself, so a detached thread can still set the flag after the handle
    // has let go of it.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<std::thread> thread;
    try {
        thread = std::make_unique<std::thread>([body = std::move(body), afterEnd = std::move(afterEnd), ended] {
            body();
            ended->store(true, std::memory_order_release);
            if (afterEnd)
                afterEnd();
        });
    } catch (const std::system_error&) {
        return false;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_pThread = std::move(thread);
    m_pEnded = std::move(ended);
    return true;
}

bool CTaskThreadHandle::IsRunning() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pEnded && !m_pEnded->load(std::memory_order_acquire);
}

void CTaskThreadHandle::Close()
{
    std::unique_ptr<std::thread> thread;
    std::shared_ptr<std::atomic<bool>> ended;
    {
        // Only the move is done under the lock, so a join does not hold up IsRunning().
        std::lock_guard<std::mutex> guard(m_lock);
        thread = std::move(m_pThread);
        ended = std::move(m_pEnded);
    }
    if (!thread)
        return;
    if (ended->load(std::memory_order_acquire))
        thread->join();   // it has ended: this returns at once
    else
        thread->detach();
}

CTaskThreadHandle::operator bool() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pThread != nullptr;
}
