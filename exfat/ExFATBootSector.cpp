/*
 * Decodes the boot sector's fields from raw little-endian bytes and decides whether they describe
 * a usable volume. Decoding checks nothing, so the geometry is to be used only after the checks,
 * which return the first reason for refusal or an empty string. The check of the whole region
 * builds on both and then compares the checksum, whose place depends on the sector size just
 * accepted.
 */
#include "exfat/ExFATBootSector.h"

#include <algorithm>
#include <cstring>

#include "carving/ByteOrder.h"

namespace {

constexpr char EXFAT_NAME[8] = {'E', 'X', 'F', 'A', 'T', ' ', ' ', ' '};
constexpr uint16_t EXFAT_BOOT_SIGNATURE = 0xAA55;
constexpr uint32_t MUST_BE_ZERO_FIRST = 11;
constexpr uint32_t MUST_BE_ZERO_END = 64;
// Cluster numbers above this are reserved for the FAT's markers (bad cluster, end of chain).
constexpr uint32_t MAX_CLUSTER_COUNT = 0xFFFFFFF5;

} // namespace

ExFATBootSector ExFATBootSector::Parse(const uint8_t* sector)
{
    ExFATBootSector boot;
    std::memcpy(boot.fileSystemName, sector + 3, sizeof boot.fileSystemName);
    boot.mustBeZeroIsZero = std::all_of(sector + MUST_BE_ZERO_FIRST, sector + MUST_BE_ZERO_END,
                                        [](uint8_t b) { return b == 0; });
    boot.volumeLength = ReadLE64(sector + 72);
    boot.fatOffset = ReadLE32(sector + 80);
    boot.fatLength = ReadLE32(sector + 84);
    boot.clusterHeapOffset = ReadLE32(sector + 88);
    boot.clusterCount = ReadLE32(sector + 92);
    boot.rootCluster = ReadLE32(sector + 96);
    boot.serialNumber = ReadLE32(sector + 100);
    boot.revision = ReadLE16(sector + 104);
    boot.volumeFlags = ReadLE16(sector + 106);
    boot.bytesPerSectorShift = sector[108];
    boot.sectorsPerClusterShift = sector[109];
    boot.fatCount = sector[110];
    boot.signature = ReadLE16(sector + 510);
    return boot;
}

uint64_t ExFATBootSector::ActiveFatSector() const
{
    // The flag counts only when there are two tables: with an offset of 2048 and a length of 1024,
    // the second starts at sector 3072.
    const bool second = fatCount == 2 && (volumeFlags & 1) != 0;
    return uint64_t(fatOffset) + (second ? fatLength : 0);
}

std::string CheckExFATBootSector(const ExFATBootSector& boot)
{
    if (std::memcmp(boot.fileSystemName, EXFAT_NAME, sizeof EXFAT_NAME) != 0)
        return "no \"EXFAT\" name in the boot sector";
    if (!boot.mustBeZeroIsZero)
        return "the boot sector's must-be-zero bytes are not zero";
    if (boot.signature != EXFAT_BOOT_SIGNATURE)
        return "no boot sector signature";
    // Both shifts are settled before sizes are derived from them, since shifting a 32-bit value by
    // 32 or more is undefined. With 512-byte sectors (shift 9) the second may be up to 16, and 512
    // << 16 is 32 MiB.
    if (boot.bytesPerSectorShift < 9 || boot.bytesPerSectorShift > 12)
        return "sector size is not 512 to 4096 bytes";
    if (boot.sectorsPerClusterShift > 25 - boot.bytesPerSectorShift)
        return "cluster larger than 32 MiB";
    if (boot.fatCount != 1 && boot.fatCount != 2)
        return "neither one nor two allocation tables";
    if (boot.clusterCount == 0 || boot.clusterCount > MAX_CLUSTER_COUNT)
        return "cluster count out of range";
    // 64-bit: none of these sums can wrap.
    const uint64_t fatEntriesBytes = (uint64_t(boot.clusterCount) + 2) * 4;
    // Entries 0 and 1 belong to no cluster, hence the two extra: 1000 clusters need 4008 bytes,
    // which takes 8 sectors of 512.
    if (boot.fatOffset < 24 || uint64_t(boot.fatLength) * boot.BytesPerSector() < fatEntriesBytes)
        return "the allocation table is misplaced or too short for the clusters";
    const uint64_t fatsEnd = uint64_t(boot.fatOffset) + uint64_t(boot.fatLength) * boot.fatCount;
    if (boot.clusterHeapOffset < fatsEnd)
        return "the cluster heap overlaps the allocation table";
    const uint64_t heapEnd = uint64_t(boot.clusterHeapOffset) +
                             (uint64_t(boot.clusterCount) << boot.sectorsPerClusterShift);
    if (heapEnd > boot.volumeLength)
        return "the cluster heap runs past the end of the volume";
    // Cluster numbers start at 2, so a count of 1000 allows 2 to 1001.
    if (boot.rootCluster < 2 || boot.rootCluster > boot.HighestCluster())
        return "the root directory lies outside the cluster heap";
    return {};
}

uint32_t ExFATBootChecksum(const uint8_t* region, uint32_t bytesPerSector)
{
    const size_t bytes = size_t(bytesPerSector) * EXFAT_CHECKSUMMED_SECTORS;
    uint32_t checksum = 0;
    for (size_t i = 0; i < bytes; ++i) {
        if (i == 106 || i == 107 || i == 112)
            continue;   // volume flags and percent in use
        // Rotates right by one bit, then adds the byte, wrapping at 32 bits: a sum of 3 and a byte
        // of 0x10 give 0x80000011.
        checksum = ((checksum & 1) ? 0x80000000u : 0u) + (checksum >> 1) + region[i];
    }
    return checksum;
}

std::string CheckExFATBootRegion(const uint8_t* region, size_t bytes)
{
    if (!region || bytes < EXFAT_BOOT_SECTOR_BYTES)
        return "the boot sector cannot be read";
    const ExFATBootSector boot = ExFATBootSector::Parse(region);
    std::string refusal = CheckExFATBootSector(boot);
    if (!refusal.empty())
        return refusal;
    const uint32_t bps = boot.BytesPerSector();
    // The first length test covers only the 512 bytes needed to learn the sector size; this one
    // asks for 6144 bytes with 512-byte sectors and 49152 with 4096-byte ones.
    if (bytes < size_t(bps) * EXFAT_BOOT_REGION_SECTORS)
        return "the boot region cannot be read";
    const uint32_t checksum = ExFATBootChecksum(region, bps);
    const uint8_t* stored = region + size_t(bps) * EXFAT_CHECKSUMMED_SECTORS;
    // The sum fills the whole sector, 128 copies in 512 bytes, and one differing copy is enough to
    // refuse.
    for (uint32_t at = 0; at + 4 <= bps; at += 4)
        if (ReadLE32(stored + at) != checksum)
            return "the boot checksum does not match the boot region (damaged boot sectors)";
    return {};
}

bool LooksLikeExFATBootSector(const uint8_t* sector)
{
    return std::memcmp(sector + 3, EXFAT_NAME, sizeof EXFAT_NAME) == 0 &&
           ReadLE16(sector + 510) == EXFAT_BOOT_SIGNATURE;
}
