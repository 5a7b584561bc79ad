// One record of the master file table (MFT) and its attributes.
//
// Every structure is written down once here and parsed in MFTRecord.cpp (little-endian).
//
// Record header:
//   offset size  field
//   ------ ----  -------------------------------------------------------------------
//        0    4  signature "FILE" ("BAAD" when a check found it damaged)
//        4    2  update sequence array offset (record-relative)
//        6    2  update sequence array count: 1 + record size / 512
//       16    2  sequence number (raised each time the record is freed)
//       20    2  offset of the first attribute
//       22    2  flags: 0x0001 in use, 0x0002 directory
//       24    4  bytes in use
//       28    4  bytes allocated (the record size)
//       32    8  base record reference (0 for a base record; else the record this
//                extension record belongs to)
//
// Update sequence (fix-ups): the last two bytes of every 512-byte stride of the record
// hold the update sequence number (array entry 0); the bytes they replaced are array
// entries 1 .. n. A stride whose last two bytes differ from the number was torn.
//
// Attribute header (at the first attribute offset, each 8-byte aligned, ended by type
// 0xFFFFFFFF):
//        0    4  type: 0x10 $STANDARD_INFORMATION, 0x20 $ATTRIBUTE_LIST, 0x30 $FILE_NAME,
//                0x80 $DATA
//        4    4  length of the whole attribute
//        8    1  non-resident flag
//        9    1  name length (UTF-16 units; 0 for the unnamed stream)
//       10    2  name offset
//       12    2  flags: 0x0001 compressed, 0x4000 encrypted, 0x8000 sparse
//   resident:
//       16    4  value length
//       20    2  value offset
//   non-resident:
//       16    8  first VCN of this piece
//       24    8  last VCN of this piece
//       32    2  run list offset
//       34    2  compression unit (log2 clusters; 0 when not compressed)
//       40    8  allocated size (in the piece that starts at VCN 0)
//       48    8  data size
//       56    8  initialized size (bytes past it read as zeros)
//
// $STANDARD_INFORMATION value: 0 created, 8 modified, 16 record changed, 24 accessed
// (each 100 ns since 1601-01-01 UTC), 32 file attributes (4).
// $FILE_NAME value: 0 parent reference (8), 64 name length (1, UTF-16 units),
// 65 name space (0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS), 66 the name (UTF-16LE).
// $ATTRIBUTE_LIST entries: 0 type (4), 4 entry length (2), 6 name length (1),
// 8 first VCN (8), 16 the record that holds the attribute (reference, 8).
// A reference is the record number (low 48 bits) and its sequence number (high 16).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ntfs/DataRuns.h"

constexpr uint32_t NTFS_FIXUP_STRIDE = 512;

constexpr uint32_t ATTR_STANDARD_INFORMATION = 0x10;
constexpr uint32_t ATTR_ATTRIBUTE_LIST = 0x20;
constexpr uint32_t ATTR_FILE_NAME = 0x30;
constexpr uint32_t ATTR_DATA = 0x80;
constexpr uint32_t ATTR_END = 0xFFFFFFFF;

constexpr uint16_t ATTR_FLAG_COMPRESSED = 0x0001;
constexpr uint16_t ATTR_FLAG_ENCRYPTED = 0x4000;
constexpr uint16_t ATTR_FLAG_SPARSE = 0x8000;

struct FileReference {
    uint64_t record = 0;
    uint16_t sequence = 0;

    static FileReference Parse(const uint8_t* p);
};

enum class RecordCheck {
    Valid,
    Empty,         // no signature: a record never used (zeros) or not a record at all
    BadFixups,     // a stride was torn or the array does not fit: damaged
    BadHeader,     // the header's offsets or sizes do not fit the record
    Unreadable,    // the device could not read it
};

// Checks the signature and the update sequence and puts the protected bytes back in place.
RecordCheck ApplyFixups(uint8_t* record, uint32_t recordBytes);

struct MFTRecordHeader {
    uint16_t usaOffset = 0;
    uint16_t usaCount = 0;
    uint16_t sequence = 0;
    uint16_t firstAttribute = 0;
    uint16_t flags = 0;
    uint32_t usedBytes = 0;
    FileReference base;

    bool InUse() const { return flags & 0x0001; }
    bool IsDirectory() const { return flags & 0x0002; }
    bool IsExtension() const { return base.record != 0; }

    // The header of a record whose fix-ups were applied; false when its fields do not fit.
    static bool Parse(const uint8_t* record, uint32_t recordBytes, MFTRecordHeader& header);
};

// Where a value lies inside a record (record-relative), for content kept in the MFT.
struct RecordSpan {
    uint64_t record = 0;
    uint16_t usaOffset = 0;   // the record's update sequence array, which holds the
                              // value's bytes that the fix-ups replaced on disk
    uint32_t offset = 0;
    uint32_t length = 0;
};

struct MFTName {
    FileReference parent;
    std::string name;          // UTF-8
    uint8_t nameSpace = 0;     // 0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS
};

// One piece of a non-resident attribute: its VCN range and the runs that map it.
struct AttributePiece {
    uint64_t firstVcn = 0;
    uint64_t lastVcn = 0;
    std::vector<DataRun> runs;
};

// An attribute's value, resident (in a record) or non-resident (in clusters).
struct AttributeValue {
    bool present = false;
    bool resident = false;
    RecordSpan residentSpan;
    uint16_t flags = 0;
    uint16_t compressionUnit = 0;
    uint64_t dataSize = 0;
    uint64_t allocatedSize = 0;
    uint64_t initializedSize = 0;
    std::vector<AttributePiece> pieces;
    bool runsDamaged = false;   // a run list that did not decode within the volume

    // Sparse streams carry a compression unit too: the flag alone says compressed.
    bool Compressed() const { return flags & ATTR_FLAG_COMPRESSED; }
    bool Encrypted() const { return flags & ATTR_FLAG_ENCRYPTED; }
    // The pieces' runs in VCN order, one after another.
    std::vector<DataRun> Runs() const;
};

// What a base record (with its extension records) says about one file or folder.
struct MFTRecordInfo {
    uint64_t number = 0;
    MFTRecordHeader header;

    bool hasTimes = false;
    int64_t created = 0;        // seconds since 1970-01-01 UTC
    int64_t modified = 0;
    int64_t accessed = 0;
    uint32_t fileAttributes = 0;

    bool hasName = false;
    MFTName name;               // the preferred name: Win32 or POSIX before DOS

    AttributeValue data;        // the unnamed $DATA stream
    AttributeValue attributeList;
    bool attributesDamaged = false;   // an attribute that ran past the record
};

// Reads the attributes of a record (fix-ups applied) into `info`. A base record sets
// everything; an extension record (extension = true) adds only names and $DATA pieces.
// Attributes past a damaged one are not read (attributesDamaged).
void ParseRecordAttributes(const uint8_t* record, uint32_t recordBytes, uint64_t recordNumber, uint64_t clusterCount,
                           bool extension, MFTRecordInfo& info);

// The records an $ATTRIBUTE_LIST value names, other than `self`, each once, in order.
std::vector<FileReference> AttributeListRecords(const uint8_t* value, size_t bytes, uint64_t self);

// 100 ns since 1601 to seconds since 1970; 0 stays 0.
int64_t NtfsTimeToUnix(uint64_t ntfsTime);
