/*
 * Checks an exFAT boot region, maps the cluster heap to allocation units and turns a named entry's
 * cluster runs into byte extents. ParseBootSector fills m_boot, which the layout, the root listing
 * and the directory pass all read, so it has to come first. Open lets the base class open the
 * volume before it looks for a label.
 */
#include "exfat/ExFATDriver.h"

#include <algorithm>
#include <new>

static_assert(EXFAT_BOOT_SECTOR_BYTES == CVolumeDriver::BOOT_SECTOR_BYTES);

bool CExFATDriver::ParseBootSector(const uint8_t* bytes)
{
    m_boot = ExFATBootSector::Parse(bytes);
    // The fields must pass this check before the sector size is used below to size the region
    // buffer.
    m_strRefusal = CheckExFATBootSector(m_boot);
    if (!m_strRefusal.empty())
        return false;
    // The whole boot region, in the volume's own sectors, for its checksum.
    const uint32_t bps = m_boot.BytesPerSector();
    std::vector<uint8_t> region(size_t(bps) * EXFAT_BOOT_REGION_SECTORS);
    if (!ReadDeviceBytes(DeviceOffset(0, bps), region.data(), region.size())) {
        m_strRefusal = "the boot region cannot be read";
        return false;
    }
    m_strRefusal = CheckExFATBootRegion(region.data(), region.size());
    return m_strRefusal.empty();
}

bool CExFATDriver::LayoutVolume(UnitLayout& layout)
{
    // Moving the base back two clusters lets cluster c start at base + c * spc: with a heap at
    // sector 2048 and 8 sectors per cluster the base is 2032, and cluster 2 lands on 2048. The
    // type is signed because a heap offset below 2 * spc gives a negative base.
    const int64_t spc = m_boot.SectorsPerCluster();
    layout = {.fsKind = FS_EXFAT,
              .bytesPerSector = m_boot.BytesPerSector(),
              .sectorsPerUnit = m_boot.SectorsPerCluster(),
              .unitBaseSector = int64_t(m_boot.clusterHeapOffset) - 2 * spc,
              .unitCount = m_boot.clusterCount,
              .firstUnit = 2,
              .lastUnit = m_boot.HighestCluster(),
              .highestUnit = m_boot.HighestCluster(),
              .contentChunkBytes = CONTENT_CHUNK_BYTES};
    return true;
}

bool CExFATDriver::Open(uint32_t driveType, const std::string& displayName, bool raw)
{
    // Cleared first so that a failed open does not keep the previous volume's label.
    m_strLabel.clear();
    if (!CVolumeDriver::Open(driveType, displayName, raw))
        return false;
    // A root that cannot be read leaves the volume without a label; its clusters can
    // still be carved.
    ExFATDirectoryListing root;
    if (ReadExFATRootListing(*this, m_boot, root) && root.hasLabel)
        m_strLabel = root.label;
    return true;
}

bool CExFATDriver::ReadDirectories(ExFATDirectoryPassResult& result, const std::function<bool()>& stopRequested)
{
    return RunExFATDirectoryPass(*this, m_boot, result, stopRequested);
}

std::vector<ByteExtent> CExFATDriver::ContentExtents(const ExFATNamedEntry& entry) const
{
    std::vector<ByteExtent> extents;
    const uint64_t length = entry.set.dataLength;
    // A valid length beyond the data length is clamped. With length 10000, valid 5000 and enough
    // readable clusters, the result is 5000 bytes of data and a 5000-byte hole.
    const uint64_t valid = std::min(entry.set.validDataLength, length);
    uint64_t at = 0;
    for (const ClusterRun& run : entry.runs) {
        if (at >= valid)
            break;
        const ByteExtent piece = UnitRunExtent(run.first, std::min<uint64_t>(uint64_t(run.count) * m_nUnitBytes, valid - at));
        if (piece.length == 0)
            break;
        if (!extents.empty() && !extents.back().isHole && extents.back().offset + extents.back().length == piece.offset)
            extents.back().length += piece.length;
        else
            extents.push_back(piece);
        at += piece.length;
    }
    // Past the valid data length the content reads as zeros; a content cut short (its
    // clusters end before the valid data length) ends there instead.
    if (at == valid && valid < length)
        extents.push_back({.offset = 0, .length = length - valid, .isHole = true});
    return extents;
}
