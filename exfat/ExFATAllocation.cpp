/*
 * Turns a first cluster and a length into runs of clusters, reads the bytes those runs hold and
 * tells from the allocation bitmap whether clusters are taken. A chain walk asks for one FAT entry
 * after another, served from a window of the table that is refilled when an entry falls outside
 * it. The bitmap is located and read by the same two steps as file content; until it is loaded,
 * every cluster counts as free.
 */
#include "exfat/ExFATAllocation.h"

#include <algorithm>
#include <new>
#include <unordered_set>

#include "carving/ByteOrder.h"
#include "engine/Driver.h"

namespace {

// FAT entries read at a time: 64 KiB.
constexpr uint64_t FAT_WINDOW_ENTRIES = 16384;

// Only the last run can grow, which keeps the runs in content order: clusters 5, 6, 7, 20, 8 give
// {5,3}, {20,1}, {8,1}.
void Append(std::vector<ClusterRun>& runs, uint32_t cluster)
{
    if (!runs.empty() && uint64_t(runs.back().first) + runs.back().count == cluster)
        ++runs.back().count;
    else
        runs.push_back({cluster, 1});
}

// Whether any two runs share a cluster.
bool Overlapping(std::vector<ClusterRun> runs)
{
    // Once the runs are sorted, an overlap shows between neighbours: {5,3} reaches up to 7 and
    // collides with {7,1}. Sorting a copy keeps the caller's content order.
    std::sort(runs.begin(), runs.end(), [](const ClusterRun& a, const ClusterRun& b) { return a.first < b.first; });
    for (size_t i = 1; i < runs.size(); ++i)
        if (uint64_t(runs[i - 1].first) + runs[i - 1].count > runs[i].first)
            return true;
    return false;
}

} // namespace

CExFATAllocation::CExFATAllocation(CLogicalDriver& driver, const ExFATBootSector& boot)
    : m_driver(driver),
      m_fatSector(boot.ActiveFatSector()),
      m_bytesPerSector(boot.BytesPerSector()),
      m_clusterBytes(boot.ClusterBytes()),
      m_highestCluster(boot.HighestCluster())
{
}

bool CExFATAllocation::NextCluster(uint32_t cluster, uint32_t& next)
{
    const uint64_t entry = cluster;
    if (m_windowFirstEntry == UINT64_MAX || entry < m_windowFirstEntry ||
        entry >= m_windowFirstEntry + m_window.size() / 4) {
        // Windows start at multiples of 16384: entry 20000 loads the one from 16384 and sits 3616
        // * 4 = 14464 bytes into it. The last window ends with the highest cluster's entry.
        const uint64_t first = entry / FAT_WINDOW_ENTRIES * FAT_WINDOW_ENTRIES;
        const uint64_t entries = std::min<uint64_t>(FAT_WINDOW_ENTRIES, uint64_t(m_highestCluster) + 1 - first);
        // Marked empty before the buffer is touched, so a failed allocation or read cannot leave
        // old bounds over new bytes.
        m_windowFirstEntry = UINT64_MAX;
        try {
            m_window.resize(entries * 4);
        } catch (const std::bad_alloc&) {
            return false;
        }
        const uint64_t offset = m_driver.DeviceOffset(m_fatSector, m_bytesPerSector) + first * 4;
        if (!m_driver.ReadDeviceBytes(offset, m_window.data(), m_window.size()))
            return false;
        m_windowFirstEntry = first;
    }
    next = ReadLE32(m_window.data() + (entry - m_windowFirstEntry) * 4);
    return true;
}

ChainResult CExFATAllocation::Runs(uint32_t first, uint64_t bytes, bool consecutive, std::vector<ClusterRun>& runs,
                                   uint64_t maxClusters)
{
    runs.clear();
    if (bytes == 0)
        return ChainResult::Complete;
    if (!IsHeapCluster(first))
        return ChainResult::OutOfHeap;
    const uint64_t needed =
        bytes == UINT64_MAX ? maxClusters : std::min<uint64_t>((bytes + m_clusterBytes - 1) / m_clusterBytes, maxClusters);

    if (consecutive) {
        const uint64_t room = uint64_t(m_highestCluster) - first + 1;
        runs.push_back({first, uint32_t(std::min(needed, room))});
        return needed <= room ? ChainResult::Complete : ChainResult::Short;
    }

    // Through the FAT: at most `needed` clusters, so a loop cannot keep the walk going;
    // whether it went round is seen afterwards from runs that share clusters.
    uint32_t cluster = first;
    for (uint64_t taken = 0;;) {
        Append(runs, cluster);
        if (++taken == needed)
            break;
        uint32_t next = 0;
        // A failed read leaves next at 0, which is no end marker, so it comes out as Short. With a
        // length given, even the end marker means Short, as clusters are still owed here.
        if (!NextCluster(cluster, next) || !IsHeapCluster(next))
            return bytes == UINT64_MAX && next == 0xFFFFFFFF ? ChainResult::Complete : ChainResult::Short;
        cluster = next;
    }
    if (Overlapping(runs)) {
        // Keep the chain up to the first cluster seen twice.
        std::vector<ClusterRun> all;
        // Rebuilt cluster by cluster, since a joined run may begin with new clusters and end in
        // repeated ones. The chain 5, 6, 7, 5, 6 is cut to {5,3}.
        all.swap(runs);
        std::unordered_set<uint32_t> seen;
        for (const ClusterRun& run : all)
            for (uint32_t i = 0; i < run.count; ++i) {
                const uint32_t c = run.first + i;
                if (!seen.insert(c).second)
                    return ChainResult::Looped;
                Append(runs, c);
            }
    }
    return bytes == UINT64_MAX ? ChainResult::Short : ChainResult::Complete;
}

bool CExFATAllocation::LoadBitmap(uint32_t firstCluster, uint64_t bytes)
{
    m_bitmap.clear();
    const uint64_t needed = (uint64_t(m_highestCluster) - 1 + 7) / 8;   // clusters 2 .. highest
    if (bytes < needed)
        return false;
    std::vector<ClusterRun> runs;
    if (Runs(firstCluster, needed, false, runs) != ChainResult::Complete)
        return false;
    // Read into a local and swapped in at the end, so a failure leaves no partial bitmap behind.
    // The exact size lets InUse index it for any heap cluster: with 100 as the highest, 99 bits
    // take 13 bytes.
    std::vector<uint8_t> bitmap;
    if (!ReadRuns(runs, needed, bitmap, 0) || bitmap.size() != needed)
        return false;
    m_bitmap.swap(bitmap);
    return true;
}

bool CExFATAllocation::InUse(uint32_t cluster) const
{
    if (!IsHeapCluster(cluster) || m_bitmap.empty())
        return false;
    // Cluster 2 is bit 0, lowest bit first: cluster 13 is bit 11, which is bit 3 of byte 1.
    const uint64_t bit = uint64_t(cluster) - 2;
    return (m_bitmap[bit / 8] >> (bit % 8)) & 1;
}

bool CExFATAllocation::AnyInUse(const std::vector<ClusterRun>& runs) const
{
    for (const ClusterRun& run : runs)
        for (uint64_t c = run.first; c < uint64_t(run.first) + run.count; ++c)
            if (InUse(uint32_t(c)))
                return true;
    return false;
}

bool CExFATAllocation::ReadRuns(const std::vector<ClusterRun>& runs, uint64_t bytes, std::vector<uint8_t>& out,
                                uint8_t fill)
{
    uint64_t held = 0;
    for (const ClusterRun& run : runs)
        held += uint64_t(run.count) * m_clusterBytes;
    const uint64_t total = std::min(bytes, held);
    try {
        out.assign(size_t(total), fill);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint64_t at = 0;
    for (const ClusterRun& run : runs) {
        const uint64_t runBytes = std::min<uint64_t>(uint64_t(run.count) * m_clusterBytes, total - at);
        const uint64_t offset = m_driver.UnitByteOffset(run.first);
        if (offset != UINT64_MAX && !m_driver.ReadDeviceBytes(offset, out.data() + at, size_t(runBytes))) {
            // Sector by sector: what cannot be read keeps the fill.
            for (uint64_t s = 0; s < runBytes; s += m_bytesPerSector) {
                const size_t piece = size_t(std::min<uint64_t>(m_bytesPerSector, runBytes - s));
                if (!m_driver.ReadDeviceBytes(offset + s, out.data() + at + s, piece))
                    std::fill_n(out.data() + at + s, piece, fill);
            }
        }
        // Advances even when a run has no device offset or could not be read, so later runs keep
        // their place in the content.
        at += runBytes;
        if (at >= total)
            break;
    }
    return true;
}
