#include "platform/SectorSalvage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Device.h"
#include "platform/UnreadableAreas.h"

namespace {

using Clock = std::chrono::steady_clock;

// The piece sizes of each split, largest first; the last split is into sectors.
constexpr uint64_t SPLIT_SIZES[] = {64 * 1024, 4 * 1024};

class CSalvage {
public:
    CSalvage(CDevice& device, CUnreadableAreas& areas, uint8_t* buffer, uint64_t base, const SalvageLimits& limits)
        : m_device(device), m_areas(areas), m_pBuffer(buffer), m_nBase(base), m_limits(limits)
        , m_nSector(std::max<uint32_t>(device.SectorSize(), 1))
    {
    }

    // Reads the piece whole; when that fails, splits it.
    void Piece(uint64_t begin, uint64_t end)
    {
        if (m_result.deviceGone)
            return;
        if (OverBudget()) {
            MarkBad(begin, end);
            return;
        }
        if (m_device.ReadAt(begin, Out(begin), static_cast<size_t>(end - begin)))
            return;
        NoteFailure();
        if (!m_result.deviceGone)
            Split(begin, end);
    }

    SalvageResult Result() const { return m_result; }

private:
    // A piece that failed whole: its smaller pieces are read, down to single sectors.
    void Split(uint64_t begin, uint64_t end)
    {
        const uint64_t size = SmallerPieceSize(end - begin);
        if (size == 0) {
            MarkBad(begin, end);
            return;
        }
        std::vector<std::pair<uint64_t, uint64_t>> pieces;
        for (uint64_t at = begin; at < end;) {
            const uint64_t next = std::min(end, (at / size + 1) * size);
            pieces.emplace_back(at, next);
            at = next;
        }
        if (m_areas.AreaEndingAt(begin).Length() != 0) {
            Trim(pieces);
            return;
        }
        // Each piece after a failed one finds the stretch before it and is trimmed.
        for (const auto& [from, to] : pieces)
            Piece(from, to);
    }

    // Inside a bad stretch: the good tail is read from the end backwards; the first
    // piece that fails is split, and the pieces before it join the stretch untried.
    void Trim(const std::vector<std::pair<uint64_t, uint64_t>>& pieces)
    {
        for (size_t i = pieces.size(); i-- > 0;) {
            const auto& [from, to] = pieces[i];
            if (OverBudget()) {
                MarkBad(pieces.front().first, to);
                return;
            }
            if (m_device.ReadAt(from, Out(from), static_cast<size_t>(to - from)))
                continue;
            NoteFailure();
            if (m_result.deviceGone)
                return;
            if (i > 0)
                MarkBad(pieces.front().first, from);
            Split(from, to);
            return;
        }
    }

    // The next smaller piece size below `bytes`, or 0 when it is one sector or less.
    uint64_t SmallerPieceSize(uint64_t bytes) const
    {
        for (uint64_t size : SPLIT_SIZES)
            if (size < bytes && size > m_nSector)
                return size;
        return bytes > m_nSector ? m_nSector : 0;
    }

    void MarkBad(uint64_t begin, uint64_t end)
    {
        std::memset(Out(begin), 0, static_cast<size_t>(end - begin));
        // Whole sectors fail, whatever part of one was asked for.
        const uint64_t first = begin / m_nSector * m_nSector;
        const uint64_t last = std::min((end + m_nSector - 1) / m_nSector * m_nSector, m_device.Size());
        m_areas.Add(first, std::max(last, end));
    }

    void NoteFailure()
    {
        if (!m_bFailing) {
            m_bFailing = true;
            m_tFirstFailure = Clock::now();
        }
        if (!m_device.Present())
            m_result.deviceGone = true;
    }

    bool OverBudget() const { return m_bFailing && Clock::now() - m_tFirstFailure > m_limits.budget; }

    uint8_t* Out(uint64_t at) const { return m_pBuffer + (at - m_nBase); }

    CDevice& m_device;
    CUnreadableAreas& m_areas;
    uint8_t* m_pBuffer;
    uint64_t m_nBase;
    SalvageLimits m_limits;
    uint64_t m_nSector;
    bool m_bFailing = false;
    Clock::time_point m_tFirstFailure;
    SalvageResult m_result;
};

} // namespace

SalvageResult SalvageRead(CDevice& device, CUnreadableAreas& areas, uint64_t offset, uint8_t* buffer, size_t bytes,
                          const SalvageLimits& limits)
{
    CSalvage salvage(device, areas, buffer, offset, limits);
    const uint64_t end = offset + bytes;
    // Known areas are zeros without a read; the gaps between them are read.
    uint64_t at = offset;
    for (const ByteRange& known : areas.Within(offset, end)) {
        if (known.begin > at)
            salvage.Piece(at, known.begin);
        std::memset(buffer + (known.begin - offset), 0, static_cast<size_t>(known.Length()));
        at = known.end;
    }
    if (at < end)
        salvage.Piece(at, end);
    SalvageResult result = salvage.Result();
    if (!result.deviceGone)
        result.unreadable = areas.CountIn(offset, end);
    return result;
}

bool CDevice::ReadSalvaging(uint64_t offset, void* buffer, size_t bytes, uint64_t& unreadable)
{
    unreadable = 0;
    if (offset > Size() || bytes > Size() - offset)
        return false;
    CUnreadableAreas areas;
    const SalvageResult result = SalvageRead(*this, areas, offset, static_cast<uint8_t*>(buffer), bytes);
    unreadable = result.unreadable;
    return !result.deviceGone;
}
