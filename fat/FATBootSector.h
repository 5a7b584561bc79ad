// The FAT boot sector (BIOS parameter block) and the volume geometry derived from it.
//
// The layout is written down once here and parsed in one place. All fields are
// little-endian; only the fields the recovery needs are read.
//
//   offset size  field                       use
//   ------ ----  --------------------------  ------------------------------------------
//       11    2  bytes per sector (BPS)      sector size of all FAT arithmetic, not 0
//       13    1  sectors per cluster (SPC)   sectors of one allocation unit, not 0
//       14    2  reserved sector count       the first FAT starts here
//       16    1  number of FATs              copies of the allocation table
//       17    2  root directory entries      32-byte entries of the fixed root (FAT12/16)
//       19    2  total sectors (16-bit)      used when not 0
//       22    2  sectors per FAT (16-bit)    used when not 0
//       32    4  total sectors (32-bit)      used when the 16-bit count is 0
//       36    4  sectors per FAT (32-bit)    used when the 16-bit size is 0 (FAT32)
//       44    4  root directory cluster      FAT32 only
//       50    2  backup boot sector          FAT32 only: the sector of the copy (6)
//      510    2  signature                   55 AA (0xAA55 read little-endian)
//
// The FAT variant is decided by the cluster count alone, never by the type text that
// some formatters put at offset 54 or 82.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t FAT_BOOT_SECTOR_BYTES = 512;
constexpr uint32_t FAT_MAX_CLUSTER_BYTES = 32768;
constexpr uint16_t BOOT_SIGNATURE = 0xAA55;

// Clusters below these counts make a FAT12 and a FAT16 volume.
constexpr uint32_t FAT12_CLUSTER_LIMIT = 4085;
constexpr uint32_t FAT16_CLUSTER_LIMIT = 65525;

struct FATBootSector {
    uint16_t bytesPerSector = 0;
    uint8_t sectorsPerCluster = 0;
    uint16_t reservedSectors = 0;
    uint8_t fatCount = 0;
    uint16_t rootEntryCount = 0;
    uint16_t totalSectors16 = 0;
    uint16_t fatSize16 = 0;
    uint32_t totalSectors32 = 0;
    uint32_t fatSize32 = 0;
    uint32_t rootCluster = 0;
    uint16_t backupBootSector = 0;
    uint16_t signature = 0;

    // Reads the fields from the first 512 bytes of sector 0.
    static FATBootSector Parse(const uint8_t* sector);

    uint32_t TotalSectors() const { return totalSectors16 ? totalSectors16 : totalSectors32; }
    uint32_t FatSize() const { return fatSize16 ? fatSize16 : fatSize32; }
    uint32_t ClusterBytes() const { return uint32_t(bytesPerSector) * sectorsPerCluster; }
};

// Where things are on the volume, in sectors of BPS bytes and in clusters.
struct FATGeometry {
    uint32_t fsKind = 0;            // FS_FAT12, FS_FAT16 or FS_FAT32
    uint32_t clusterCount = 0;      // C: data clusters, numbered 2 .. C + 1
    uint32_t rootDirSectors = 0;    // R: sectors of the fixed root region (0 on FAT32)
    uint32_t firstDataSector = 0;   // the first sector of cluster 2
    uint32_t rootSector = 0;        // the first sector of the root directory
    uint32_t rootUnit = 0;          // 0 on FAT12/16 (the fixed region), 2 on FAT32
};

// Why a boot sector is refused; empty when it is accepted. Besides the signature, a
// cluster of at most 32 KiB and non-zero sizes, the sector size must be one that FAT
// defines (512 to 4096) and there must be an allocation table: anything else is not a
// FAT volume, and units below 512 bytes could not hold a file header for recognition.
std::string CheckFATBootSector(const FATBootSector& boot);

// The geometry of an accepted boot sector. False when the volume has no data clusters
// (the counts leave nothing after the reserved sectors, the FATs and the root region).
bool ComputeFATGeometry(const FATBootSector& boot, FATGeometry& geometry);
