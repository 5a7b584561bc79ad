// The exFAT boot region: the main boot sector, its checksum sector, and the volume
// geometry derived from them.
//
// The layout is written down once here and parsed in one place (little-endian):
//
//   offset size  field                          use
//   ------ ----  -----------------------------  -----------------------------------------
//        3    8  file system name               "EXFAT   "
//       11   53  must be zero                   where a FAT boot sector keeps its BPB
//       64    8  partition offset               (not used)
//       72    8  volume length                  sectors of the volume
//       80    4  FAT offset                     first sector of the first FAT (>= 24)
//       84    4  FAT length                     sectors of one FAT
//       88    4  cluster heap offset            first sector of cluster 2
//       92    4  cluster count                  clusters of the heap, numbered 2 .. count + 1
//       96    4  first cluster of the root      the root directory's first cluster
//      104    2  file system revision           (not checked: 1.0 and 1.1 read alike)
//      106    2  volume flags                   bit 0: the second FAT is the active one
//      108    1  bytes-per-sector shift         9 .. 12 (512 to 4096 bytes)
//      109    1  sectors-per-cluster shift      0 .. 25 - bytes-per-sector shift (<= 32 MiB)
//      110    1  number of FATs                 1 or 2
//      112    1  percent in use                 (not used)
//      510    2  boot signature                 55 AA
//
// Sectors 0 to 10 form the main boot region; sector 11 repeats a 32-bit checksum of
// them. The checksum skips the volume flags and the percent in use, which change while
// the volume is mounted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t EXFAT_BOOT_SECTOR_BYTES = 512;
// Sectors 0 .. 10 are summed; sector 11 holds the sum.
constexpr uint32_t EXFAT_CHECKSUMMED_SECTORS = 11;
constexpr uint32_t EXFAT_BOOT_REGION_SECTORS = 12;

struct ExFATBootSector {
    char fileSystemName[8] = {};
    bool mustBeZeroIsZero = false;
    uint64_t volumeLength = 0;
    uint32_t fatOffset = 0;
    uint32_t fatLength = 0;
    uint32_t clusterHeapOffset = 0;
    uint32_t clusterCount = 0;
    uint32_t rootCluster = 0;
    uint32_t serialNumber = 0;
    uint16_t revision = 0;
    uint16_t volumeFlags = 0;
    uint8_t bytesPerSectorShift = 0;
    uint8_t sectorsPerClusterShift = 0;
    uint8_t fatCount = 0;
    uint16_t signature = 0;

    // Reads the fields from the first 512 bytes of sector 0.
    static ExFATBootSector Parse(const uint8_t* sector);

    // Valid only once the shifts are known to be in range (CheckExFATBootSector).
    uint32_t BytesPerSector() const { return uint32_t(1) << bytesPerSectorShift; }
    uint32_t SectorsPerCluster() const { return uint32_t(1) << sectorsPerClusterShift; }
    uint32_t ClusterBytes() const { return BytesPerSector() << sectorsPerClusterShift; }
    // The highest cluster number of the heap.
    uint32_t HighestCluster() const { return clusterCount + 1; }
    // The first sector of the FAT in use (the second when the volume flags say so).
    uint64_t ActiveFatSector() const;
};

// Why a main boot sector is refused; empty when it is accepted: the name, the must-be-zero
// region, the signature, the shifts, the number of FATs, and the FAT, the cluster heap and
// the root directory lying inside the volume in their order.
std::string CheckExFATBootSector(const ExFATBootSector& boot);

// The boot checksum of sectors 0 .. 10 of `bytesPerSector` bytes each (`region` holds at
// least 11 sectors).
uint32_t ExFATBootChecksum(const uint8_t* region, uint32_t bytesPerSector);

// Why a whole boot region of 12 sectors (sectors 0 .. 11) is refused: the main boot
// sector's checks, then the checksum sector, which must repeat the checksum of sectors
// 0 .. 10. Empty when it is accepted. `bytes` must cover 12 sectors of the size the boot
// sector states.
std::string CheckExFATBootRegion(const uint8_t* region, size_t bytes);

// The boot-sector test that names the file system of an unknown device: "EXFAT   " at
// offset 3 and the boot signature, on the first 512 bytes of sector 0. The driver's own
// checks decide whether the volume can be opened.
bool LooksLikeExFATBootSector(const uint8_t* sector);
