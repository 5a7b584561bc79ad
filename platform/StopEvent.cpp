#include "platform/StopEvent.h"

CStopEventHandle g_hStopEvent;

std::shared_ptr<CStopEvent> CStopEventHandle::Get() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pEvent;
}

void CStopEventHandle::Reset(std::shared_ptr<CStopEvent> event)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pEvent)
        m_retired.push_back(m_pEvent);
    m_pEvent = std::move(event);
    m_pCurrent.store(m_pEvent.get(), std::memory_order_release);
}

bool CStopEventHandle::IsSignalled() const
{
    const CStopEvent* event = m_pCurrent.load(std::memory_order_acquire);
    return event && event->IsSignalled();
}

bool CStopEventHandle::Signal()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pEvent)
        return false;
    m_pEvent->Set();
    return true;
}
