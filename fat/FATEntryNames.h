// The 32-byte entries of a FAT directory: short (8.3) entries and the VFAT long-name
// entries before them, their names, clusters and times.
//
//   short entry                            long-name entry
//   offset size                            offset size
//        0   11  name (8) + extension (3)       0    1  sequence (0x40: last part); 0xE5 deleted
//       11    1  attributes                     1   10  characters 1-5 (UTF-16LE)
//       12    1  0x08: name, 0x10: extension   11    1  attributes: 0x0F
//                 in lower case                12    1  type: 0
//       13    1  creation, 10 ms units         13    1  checksum of the short name
//       14    2  creation time                 14   12  characters 6-11
//       16    2  creation date                 26    2  cluster: 0
//       18    2  access date                   28    4  characters 12-13
//       20    2  first cluster, high (FAT32)
//       22    2  modification time           The first byte of a short entry: 0x00 ends
//       24    2  modification date           the directory, 0xE5 marks it deleted, 0x05
//       26    2  first cluster, low          stands for a name that begins with 0xE5.
//       28    4  size in bytes
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Utf16.h"

constexpr uint32_t FAT_ENTRY_BYTES = 32;
constexpr uint8_t FAT_ENTRY_END = 0x00;
constexpr uint8_t FAT_ENTRY_DELETED = 0xE5;
constexpr uint8_t FAT_ATTR_VOLUME = 0x08;
constexpr uint8_t FAT_ATTR_DIRECTORY = 0x10;
constexpr uint8_t FAT_ATTR_LONG_NAME = 0x0F;

struct FATShortEntry {
    uint8_t name[11] = {};
    uint8_t attributes = 0;
    uint8_t caseFlags = 0;
    uint8_t createdTenths = 0;
    uint16_t createdTime = 0, createdDate = 0, accessedDate = 0;
    uint16_t modifiedTime = 0, modifiedDate = 0;
    uint32_t firstClusterHigh = 0, firstClusterLow = 0;
    uint32_t size = 0;

    static FATShortEntry Parse(const uint8_t* bytes);
    bool IsDeleted() const { return name[0] == FAT_ENTRY_DELETED; }
};

// The checksum of an 11-byte short name that its long-name entries carry.
uint8_t ShortNameChecksum(const uint8_t* name11);
// The first byte a short name must have for the rest of it to give `checksum` (one byte
// does, exactly): the lost first character of a deleted entry.
uint8_t FirstByteForChecksum(const uint8_t* name11, uint8_t checksum);

// "IMG_0001.JPG" from the 11 bytes, blanks dropped, the lower-case flags applied; bytes
// above 0x7F (an OEM code page) become "_".
std::string ShortNameText(const uint8_t* name11, uint8_t caseFlags);

// Whether 32 bytes look like a directory entry of any kind (the test for a deleted
// folder's clusters): a long-name part with its fixed fields, or a short entry with
// known attribute bits and a name of printable bytes.
bool LooksLikeEntry(const uint8_t* bytes);

// The characters of one long-name part (13 UTF-16 units), up to its terminator; true when
// the part holds a terminator (it is the name's last part) or is full.
void AppendLongNameUnits(const uint8_t* bytes, std::vector<uint16_t>& units, bool& terminated);

// A FAT date and time (local time, 2-second steps) as seconds since 1970 UTC; 0 for a
// date of 0 or one that is not a date.
int64_t FATTimeToUnix(uint16_t date, uint16_t time, uint8_t tenths = 0);
