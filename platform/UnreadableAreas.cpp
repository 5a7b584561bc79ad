#include "platform/UnreadableAreas.h"

#include <algorithm>
#include <iterator>

void CUnreadableAreas::Add(uint64_t begin, uint64_t end)
{
    if (begin >= end)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    // The first area that could touch [begin, end): the one before begin may reach it.
    auto it = m_areas.upper_bound(begin);
    if (it != m_areas.begin() && std::prev(it)->second >= begin)
        --it;
    while (it != m_areas.end() && it->first <= end) {
        begin = std::min(begin, it->first);
        end = std::max(end, it->second);
        m_nTotal -= it->second - it->first;
        it = m_areas.erase(it);
    }
    m_areas.emplace(begin, end);
    m_nTotal += end - begin;
    while (m_areas.size() > m_nMaxAreas)
        MergeClosestPair();
}

void CUnreadableAreas::MergeClosestPair()
{
    auto best = m_areas.end();
    uint64_t bestGap = UINT64_MAX;
    for (auto it = m_areas.begin(); std::next(it) != m_areas.end(); ++it) {
        const uint64_t gap = std::next(it)->first - it->second;
        if (gap < bestGap) {
            bestGap = gap;
            best = it;
        }
    }
    if (best == m_areas.end())
        return;
    auto next = std::next(best);
    m_nTotal += next->first - best->second;   // the gap joins the area
    best->second = next->second;
    m_areas.erase(next);
}

bool CUnreadableAreas::Overlaps(uint64_t begin, uint64_t end) const
{
    if (begin >= end)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_areas.lower_bound(end);   // first area beginning at or after end
    if (it == m_areas.begin())
        return false;
    --it;   // the last area beginning before end
    return it->second > begin;
}

std::vector<ByteRange> CUnreadableAreas::Within(uint64_t begin, uint64_t end) const
{
    std::vector<ByteRange> found;
    if (begin >= end)
        return found;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_areas.upper_bound(begin);
    if (it != m_areas.begin())
        --it;
    for (; it != m_areas.end() && it->first < end; ++it) {
        const uint64_t from = std::max(begin, it->first);
        const uint64_t to = std::min(end, it->second);
        if (from < to)
            found.push_back({from, to});
    }
    return found;
}

uint64_t CUnreadableAreas::CountIn(uint64_t begin, uint64_t end) const
{
    uint64_t count = 0;
    for (const ByteRange& range : Within(begin, end))
        count += range.Length();
    return count;
}

ByteRange CUnreadableAreas::AreaEndingAt(uint64_t position) const
{
    if (position == 0)
        return {};
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_areas.upper_bound(position - 1);
    if (it == m_areas.begin())
        return {};
    --it;
    if (it->second < position)
        return {};
    return {it->first, it->second};
}

std::vector<ByteRange> CUnreadableAreas::Areas() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<ByteRange> all;
    all.reserve(m_areas.size());
    for (const auto& [begin, end] : m_areas)
        all.push_back({begin, end});
    return all;
}

size_t CUnreadableAreas::Count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_areas.size();
}

uint64_t CUnreadableAreas::TotalBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nTotal;
}

void CUnreadableAreas::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_areas.clear();
    m_nTotal = 0;
}
