// The entries of an exFAT directory: 32-byte records read into entry sets.
//
// A file or folder is one entry set: a File entry (type 0x85) that counts the secondary
// entries after it and carries a checksum over the whole set, its attributes and times;
// a Stream Extension (0xC0) with the content's first cluster, whether the content is one
// run of consecutive clusters (NoFatChain), its valid data length and data length; and
// File Name entries (0xC1) with 15 UTF-16 characters each. Deleting clears bit 7 (in
// use) of each entry's type (0x05, 0x40, 0x41); the rest of the set stays until the
// slots are reused. The root also holds the allocation bitmap (0x81), the up-case table
// (0x82) and the volume label (0x83).
//
//   File entry                 Stream Extension            File Name
//   ------------------------   -------------------------   ------------------------
//    0 1 type (85 / 05)         0 1 type (C0 / 40)          0 1 type (C1 / 41)
//    1 1 secondary count        1 1 flags: bit 1 NoFatChain 1 1 flags
//    2 2 set checksum           3 1 name length (UTF-16)    2 30 name characters
//    4 2 attributes (10: dir)   8 8 valid data length
//    8 4 created time stamp    20 4 first cluster
//   12 4 modified time stamp   24 8 data length
//   16 4 accessed time stamp
//   20 1 created 10 ms, 21 1 modified 10 ms
//   22 1 created UTC offset, 23 1 modified, 24 1 accessed
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Utf16.h"

constexpr uint32_t EXFAT_ENTRY_BYTES = 32;
constexpr uint16_t EXFAT_ATTR_DIRECTORY = 0x10;

// One file or folder read from a directory.
struct ExFATEntrySet {
    uint32_t entryIndex = 0;       // the File entry's place in its directory
    bool inUse = true;             // false: a deleted set
    uint16_t attributes = 0;
    int64_t created = 0;           // seconds since 1970 UTC (0 when the stamp is empty)
    int64_t modified = 0;
    int64_t accessed = 0;
    bool noFatChain = false;       // the content is consecutive clusters
    uint32_t firstCluster = 0;     // 0: no content
    uint64_t validDataLength = 0;  // bytes past it read as zeros
    uint64_t dataLength = 0;
    std::string name;              // UTF-8

    bool IsDirectory() const { return (attributes & EXFAT_ATTR_DIRECTORY) != 0; }
};

// What one directory holds.
struct ExFATDirectoryListing {
    std::vector<ExFATEntrySet> sets;   // live and deleted, in directory order
    bool hasLabel = false;
    std::string label;                 // UTF-8, the root's label entry
    uint32_t bitmapCluster = 0;        // the root's (first) allocation bitmap; 0: none
    uint64_t bitmapBytes = 0;
    uint32_t upcaseCluster = 0;        // the root's up-case table; 0: none
    uint64_t upcaseBytes = 0;
    // Sets passed over: a checksum that does not match, a secondary count that runs past
    // the directory, entries of the wrong kind inside a set, a name longer than its
    // entries.
    uint32_t damagedSets = 0;
};

// Reads the entries of a directory's content (`bytes` of it; a partial last entry is
// ignored). Reading ends at the first end-of-directory entry (type 0). A set is taken
// only when its checksum matches (a deleted set's with the in-use bits put back) and its
// entries are of the right kinds and all live or all deleted; anything else is counted
// in damagedSets and reading goes on with the next entry.
ExFATDirectoryListing ParseExFATDirectory(const uint8_t* bytes, size_t length);

// The checksum of an entry set of `entries` entries: all its bytes but the checksum field
// itself (bytes 2 and 3 of the File entry).
uint16_t ExFATEntrySetChecksum(const uint8_t* set, size_t entries);

// A time stamp as seconds since 1970 UTC: the date and time fields, the 10 ms increment
// (0 .. 199) and the UTC offset byte (bit 7: valid; bits 0 .. 6: signed quarter hours).
// Without a valid offset the stamp is local time of this computer. 0 for an empty stamp
// or impossible fields.
int64_t ExFATTimeToUnix(uint32_t stamp, uint8_t tenMs, uint8_t utcOffset);

