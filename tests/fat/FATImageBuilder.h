// Crafted FAT boot sectors: every count chosen by the test, the rest of the volume left
// empty (sparse), so the variant borders and the absurd cases can be made exactly.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/fat/VolumeTestSupport.h"

struct FatLayout {
    uint16_t bytesPerSector = 512;
    uint8_t sectorsPerCluster = 1;
    uint16_t reservedSectors = 1;
    uint8_t fatCount = 2;
    uint16_t rootEntries = 512;
    uint32_t clusters = 5000;
    bool fat32Fields = false;          // 32-bit FAT size, root cluster, type text at 82
    const char* typeText = "FAT16   ";
    uint32_t extraSectors = 0;         // sectors after the last whole cluster

    // Enough FAT sectors for 4-byte entries: the drivers never read the table.
    uint32_t FatSize() const { return ((clusters + 2) * 4 + bytesPerSector - 1) / bytesPerSector; }
    uint32_t RootSectors() const { return (rootEntries * 32u + bytesPerSector - 1) / bytesPerSector; }
    uint32_t FirstDataSector() const { return reservedSectors + fatCount * FatSize() + RootSectors(); }
    uint64_t TotalSectors() const
    {
        return uint64_t(FirstDataSector()) + uint64_t(clusters) * sectorsPerCluster + extraSectors;
    }
    uint64_t ImageBytes() const { return TotalSectors() * bytesPerSector; }

    Bytes BootSector() const
    {
        Bytes b(512, 0);
        b[0] = 0xEB; b[1] = 0x3C; b[2] = 0x90;
        std::memcpy(&b[3], "SNAPTEST", 8);
        PutLE16(b, 11, bytesPerSector);
        b[13] = sectorsPerCluster;
        PutLE16(b, 14, reservedSectors);
        b[16] = fatCount;
        PutLE16(b, 17, rootEntries);
        const uint64_t total = TotalSectors();
        if (total < 65536 && !fat32Fields)
            PutLE16(b, 19, uint16_t(total));
        else
            PutLE32(b, 32, uint32_t(total));
        b[21] = 0xF8;
        if (fat32Fields) {
            PutLE32(b, 36, FatSize());
            PutLE32(b, 44, 2);
            std::memcpy(&b[82], typeText, 8);
        } else {
            PutLE16(b, 22, uint16_t(FatSize()));
            std::memcpy(&b[54], typeText, 8);
        }
        b[510] = 0x55;
        b[511] = 0xAA;
        return b;
    }
};
