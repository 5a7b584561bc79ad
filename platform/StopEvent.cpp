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
    m_pEvent = std::move(event);
}

bool CStopEventHandle::IsSignalled() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pEvent && m_pEvent->IsSignalled();
}

bool CStopEventHandle::Signal()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pEvent)
        return false;
    m_pEvent->Set();
    return true;
}
