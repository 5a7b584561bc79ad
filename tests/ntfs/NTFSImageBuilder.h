// Crafted NTFS boot sectors for the refusal and geometry tests.
#pragma once

#include <cstdint>
#include <cstring>

#include "tests/fat/VolumeTestSupport.h"

inline Bytes NtfsBootSector(uint16_t bytesPerSector, uint8_t sectorsPerCluster, uint64_t totalSectors)
{
    Bytes b(512, 0);
    b[0] = 0xEB; b[1] = 0x52; b[2] = 0x90;
    std::memcpy(&b[3], "NTFS    ", 8);
    PutLE16(b, 11, bytesPerSector);
    b[13] = sectorsPerCluster;
    b[21] = 0xF8;
    PutLE64(b, 40, totalSectors);
    PutLE64(b, 48, 4);       // MFT cluster
    b[64] = 0xF6;            // 1,024-byte MFT records
    b[510] = 0x55;
    b[511] = 0xAA;
    return b;
}
