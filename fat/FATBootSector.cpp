#include "fat/FATBootSector.h"

#include "carving/ByteOrder.h"
#include "engine/Driver.h"

namespace {

bool IsFATSectorSize(uint32_t bytes)
{
    return bytes == 512 || bytes == 1024 || bytes == 2048 || bytes == 4096;
}

} // namespace

FATBootSector FATBootSector::Parse(const uint8_t* sector)
{
    FATBootSector boot;
    boot.bytesPerSector = ReadLE16(sector + 11);
    boot.sectorsPerCluster = sector[13];
    boot.reservedSectors = ReadLE16(sector + 14);
    boot.fatCount = sector[16];
    boot.rootEntryCount = ReadLE16(sector + 17);
    boot.totalSectors16 = ReadLE16(sector + 19);
    boot.fatSize16 = ReadLE16(sector + 22);
    boot.totalSectors32 = ReadLE32(sector + 32);
    boot.fatSize32 = ReadLE32(sector + 36);
    boot.rootCluster = ReadLE32(sector + 44);
    boot.backupBootSector = ReadLE16(sector + 50);
    boot.signature = ReadLE16(sector + 510);
    return boot;
}

std::string CheckFATBootSector(const FATBootSector& boot)
{
    if (boot.signature != BOOT_SIGNATURE)
        return "no boot sector signature";
    if (boot.bytesPerSector == 0 || boot.sectorsPerCluster == 0)
        return "zero sector or cluster size";
    if (boot.ClusterBytes() > FAT_MAX_CLUSTER_BYTES)
        return "cluster larger than 32 KiB";
    if (!IsFATSectorSize(boot.bytesPerSector))
        return "sector size is not 512, 1024, 2048 or 4096 bytes";
    if (boot.fatCount == 0 || boot.FatSize() == 0)
        return "no allocation table";
    return {};
}

bool ComputeFATGeometry(const FATBootSector& boot, FATGeometry& geometry)
{
    const uint32_t bps = boot.bytesPerSector;
    const uint32_t spc = boot.sectorsPerCluster;
    if (bps == 0 || spc == 0)
        return false;

    // 64-bit signed arithmetic: absurd counts must come out as "no clusters", not wrap.
    const int64_t rootDirSectors = (int64_t(boot.rootEntryCount) * 32 + bps - 1) / bps;
    const int64_t fatSectors = int64_t(boot.fatCount) * boot.FatSize();
    const int64_t metaSectors = int64_t(boot.reservedSectors) + fatSectors + rootDirSectors;
    const int64_t clusters = (int64_t(boot.TotalSectors()) - metaSectors) / spc;
    if (clusters <= 0)
        return false;

    FATGeometry g;
    g.clusterCount = uint32_t(clusters);   // at most 2^32 / 1, and metaSectors < 2^32 here
    if (g.clusterCount < FAT12_CLUSTER_LIMIT)
        g.fsKind = FS_FAT12;
    else if (g.clusterCount < FAT16_CLUSTER_LIMIT)
        g.fsKind = FS_FAT16;
    else
        g.fsKind = FS_FAT32;

    // metaSectors < TotalSectors() here, so every sector number below fits 32 bits.
    g.rootDirSectors = uint32_t(rootDirSectors);
    g.rootUnit = g.fsKind == FS_FAT32 ? 2 : 0;
    // The data area begins right after the root region on every variant (R is 0 on a
    // real FAT32 volume, so counting it once is the same there and right elsewhere).
    g.firstDataSector = uint32_t(metaSectors);
    if (g.fsKind == FS_FAT32) {
        const uint64_t rootCluster = boot.rootCluster >= 2 ? boot.rootCluster : 2;
        g.rootSector = uint32_t(g.firstDataSector + (rootCluster - 2) * spc);
    } else {
        g.rootSector = uint32_t(boot.reservedSectors + fatSectors);
    }
    geometry = g;
    return true;
}
