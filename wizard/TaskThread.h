// The worker thread of the background task, process-wide: at most one runs at a time.
// The handle outlives the thread until the next start or stop releases it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CTaskThreadHandle {
public:
    ~CTaskThreadHandle();

    // Starts body on a new thread. Any earlier thread is released first. afterEnd runs
    // on the thread once it counts as ended (IsRunning() is already false then).
    bool Start(std::function<void()> body, std::function<void()> afterEnd = {});
    // True while the thread runs (a zero-timeout wait on it).
    bool IsRunning() const;
    // Releases the handle: an ended thread is joined, a running one left to finish.
    void Close();
    explicit operator bool() const;

private:
    mutable std::mutex m_lock;
    std::unique_ptr<std::thread> m_pThread;
    std::shared_ptr<std::atomic<bool>> m_pEnded;
};

extern CTaskThreadHandle g_hTaskThread;
