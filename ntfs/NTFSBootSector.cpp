/*
 * Decodes an NTFS boot sector from raw bytes, tests it, and derives the record size and cluster
 * count from its fields. Parse judges nothing, so CheckNTFSBootSector should pass before the
 * derived values are relied on.
 */
#include "ntfs/NTFSBootSector.h"

#include <cstring>

#include "carving/ByteOrder.h"

namespace {

// The identifier with the zero byte that follows it.
constexpr uint8_t NTFS_OEM_ID[9] = {'N', 'T', 'F', 'S', ' ', ' ', ' ', ' ', 0};

} // namespace

NTFSBootSector NTFSBootSector::Parse(const uint8_t* sector)
{
    NTFSBootSector boot;
    // Nine bytes are taken, so the last one is also the low byte of the sector size: 512 is
    // 0x0200, whose low byte is 0.
    std::memcpy(boot.oemId, sector + 3, sizeof boot.oemId);
    boot.bytesPerSector = ReadLE16(sector + 11);
    boot.sectorsPerCluster = sector[13];
    boot.totalSectors = ReadLE64(sector + 40);
    boot.mftCluster = ReadLE64(sector + 48);
    boot.recordSizeField = int8_t(sector[64]);
    boot.signature = ReadLE16(sector + 510);
    return boot;
}

uint32_t NTFSBootSector::RecordBytes() const
{
    uint64_t bytes = 0;
    // With 8 sectors of 512 bytes, 1 gives 4096; -10 gives 1 << 10 = 1024. The -31 bound keeps the
    // shift small, and a zero field leaves bytes at 0, which is refused below.
    if (recordSizeField > 0)
        bytes = uint64_t(recordSizeField) * ClusterBytes();
    else if (recordSizeField < 0 && recordSizeField >= -31)
        bytes = uint64_t(1) << -recordSizeField;
    if (bytes < 512 || bytes > 65536 || bytes % 512 != 0)
        return 0;
    return uint32_t(bytes);
}

std::string CheckNTFSBootSector(const NTFSBootSector& boot)
{
    if (std::memcmp(boot.oemId, NTFS_OEM_ID, sizeof NTFS_OEM_ID) != 0)
        return "not an NTFS OEM identifier";
    if (boot.bytesPerSector != 512 && boot.bytesPerSector != 1024)
        return "sector size is not 512 or 1024 bytes";
    switch (boot.sectorsPerCluster) {
    case 1: case 2: case 4: case 8: case 16: case 32: case 64: case 128:
        break;
    default:
        return "sectors per cluster is not a power of two up to 128";
    }
    if (boot.signature != 0xAA55)
        return "no boot sector signature";
    return {};
}

uint32_t NTFSUnitCount(const NTFSBootSector& boot)
{
    if (boot.sectorsPerCluster == 0)
        return 0;
    const uint64_t units = boot.totalSectors / boot.sectorsPerCluster;
    return units > UINT32_MAX ? UINT32_MAX : uint32_t(units);
}
