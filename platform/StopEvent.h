// The process-wide stop signal of the running background task.
//
// A manual-reset event: once set it stays set until the task that owns it ends. The
// global handle may be empty ("no stop was requested"); long loops poll it with
// StopRequested(), which is a zero-timeout check.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CStopEvent {
public:
    void Set() { m_bSignalled.store(true, std::memory_order_release); }
    void Reset() { m_bSignalled.store(false, std::memory_order_release); }
    bool IsSignalled() const { return m_bSignalled.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_bSignalled{false};
};

// The global handle. Replacing, releasing and signalling it are safe against each other,
// so the worker's release at its end and the user interface's stop request cannot race.
class CStopEventHandle {
public:
    std::shared_ptr<CStopEvent> Get() const;
    void Reset(std::shared_ptr<CStopEvent> event = nullptr);
    // True when a handle exists and is signalled.
    bool IsSignalled() const;
    // Signals the current event, if any. Returns whether there was one.
    bool Signal();
    explicit operator bool() const { return Get() != nullptr; }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<CStopEvent> m_pEvent;
    // The current event for the lock-free check that long loops make twice per unit.
    // Replaced events are kept alive in m_retired (a few bytes per task started), so a
    // loop that has just read the old pointer never touches freed memory.
    std::atomic<CStopEvent*> m_pCurrent{nullptr};
    std::vector<std::shared_ptr<CStopEvent>> m_retired;
};

extern CStopEventHandle g_hStopEvent;

// The check every long loop makes between units or chunks.
inline bool StopRequested() { return g_hStopEvent.IsSignalled(); }
