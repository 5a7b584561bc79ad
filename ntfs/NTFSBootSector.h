// The NTFS boot sector: what carving and the master file table reader need.
//
// The layout is written down once here and parsed in one place (little-endian):
//
//   offset size  field                       use
//   ------ ----  --------------------------  ------------------------------------------
//        3    8  OEM identifier              "NTFS" and four blanks, then a zero byte
//       11    2  bytes per sector            512 or 1024 (so its low byte, 11, is 0)
//       13    1  sectors per cluster         1, 2, 4, 8, 16, 32, 64 or 128
//       40    8  total sectors               the volume's size in sectors
//       48    8  MFT first cluster           where record 0 ($MFT) lies
//       64    1  MFT record size             positive: clusters; negative n: 2^-n bytes
//      510    2  boot signature              55 AA (0xAA55 read little-endian)
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t NTFS_BOOT_SECTOR_BYTES = 512;

struct NTFSBootSector {
    uint8_t oemId[9] = {};          // bytes 3 .. 11: the identifier and the byte after it
    uint16_t bytesPerSector = 0;
    uint8_t sectorsPerCluster = 0;
    uint64_t totalSectors = 0;
    uint64_t mftCluster = 0;
    int8_t recordSizeField = 0;
    uint16_t signature = 0;

    static NTFSBootSector Parse(const uint8_t* sector);
    uint32_t ClusterBytes() const { return uint32_t(bytesPerSector) * sectorsPerCluster; }
    // The size of an MFT record; 0 when the field gives none that a record can have
    // (from 512 bytes to 64 KiB, a multiple of the 512-byte fix-up stride).
    uint32_t RecordBytes() const;
};

// The tests, in their order: OEM identifier, bytes per sector, sectors per cluster,
// boot signature. Returns why the first failing test refuses the sector; empty when
// every test passes.
std::string CheckNTFSBootSector(const NTFSBootSector& boot);

// Units (clusters) of the volume: total sectors / sectors per cluster, held to what
// 32-bit unit numbers address.
uint32_t NTFSUnitCount(const NTFSBootSector& boot);
