/*
 * Decodes the raw bytes of MFT records into an MFTRecordInfo, without reading the volume itself.
 * ApplyFixups comes first and once per read, because it checks the stride ends and then overwrites
 * them in place. ParseRecordAttributes next walks the base record's attributes;
 * AttributeListRecords names the extension records, and each of those is parsed into the same info
 * with `extension` set. The data stream thus arrives as separate pieces, which
 * AttributeValue::Runs joins in VCN order.
 */
#include "ntfs/MFTRecord.h"

#include <algorithm>
#include <cstring>

#include "carving/ByteOrder.h"
#include "engine/Utf16.h"

namespace {

// The least length each structure must have before its fixed fields are read. The initialized
// size, for example, occupies bytes 56 to 63 of a non-resident header, and a file name's
// characters begin at byte 66.
constexpr uint32_t RESIDENT_HEADER_BYTES = 24;
constexpr uint32_t NON_RESIDENT_HEADER_BYTES = 64;
constexpr uint32_t STANDARD_INFORMATION_BYTES = 36;
constexpr uint32_t FILE_NAME_FIXED_BYTES = 66;

// Win32 and POSIX names are what the user sees; the DOS 8.3 name is the last resort.
int NamePreference(uint8_t nameSpace)
{
    // Name space 2 is the DOS-only one; a name that serves as both Win32 and DOS ranks with the
    // others.
    return nameSpace == 2 ? 0 : 1;
}

// The caller has checked that the value holds at least 36 bytes. The time at offset 16, when the
// record itself last changed, is not kept.
void ReadStandardInformation(const uint8_t* value, MFTRecordInfo& info)
{
    info.hasTimes = true;
    info.created = NtfsTimeToUnix(ReadLE64(value + 0));
    info.modified = NtfsTimeToUnix(ReadLE64(value + 8));
    info.accessed = NtfsTimeToUnix(ReadLE64(value + 24));
    info.fileAttributes = ReadLE32(value + 32);
}

// Keeps one name out of the several a file can have. A later name replaces the kept one only when
// it ranks higher, so a DOS name gives way to a long one, and among equals (hard links, say) the
// first stays, along with its parent folder.
void ReadFileName(const uint8_t* value, uint32_t length, MFTRecordInfo& info)
{
    if (length < FILE_NAME_FIXED_BYTES)
        return;
    const uint8_t units = value[64];
    const uint8_t nameSpace = value[65];
    // The length counts UTF-16 units of two bytes: 10 units need 66 + 20 = 86 bytes. A name that
    // would run past its value is ignored.
    if (units == 0 || FILE_NAME_FIXED_BYTES + 2u * units > length)
        return;
    if (info.hasName && NamePreference(nameSpace) <= NamePreference(info.name.nameSpace))
        return;
    info.hasName = true;
    info.name.parent = FileReference::Parse(value);
    info.name.nameSpace = nameSpace;
    info.name.name = Utf16LeToUtf8(value + FILE_NAME_FIXED_BYTES, units);
}

// The value of an attribute whose header fits the record: resident span or a run list piece.
bool ReadValue(const uint8_t* attribute, uint32_t attributeOffset, uint32_t length, const MFTRecordHeader& header,
               uint64_t recordNumber, uint64_t clusterCount, bool firstPieceSizes, AttributeValue& value)
{
    value.present = true;
    value.flags = ReadLE16(attribute + 12);
    if (attribute[8] == 0) {
        if (length < RESIDENT_HEADER_BYTES)
            return false;
        const uint32_t valueLength = ReadLE32(attribute + 16);
        const uint16_t valueOffset = ReadLE16(attribute + 20);
        // Written as a subtraction after the first test, so a huge value length cannot wrap around
        // and pass.
        if (valueOffset > length || valueLength > length - valueOffset)
            return false;
        value.resident = true;
        // The span records where the bytes lie instead of copying them; the array's offset goes
        // along because Layout needs it to find the bytes displaced by the fix-ups.
        value.residentSpan = {recordNumber, header.usaOffset, attributeOffset + valueOffset, valueLength};
        value.dataSize = value.allocatedSize = value.initializedSize = valueLength;
        return true;
    }
    if (length < NON_RESIDENT_HEADER_BYTES)
        return false;
    AttributePiece piece;
    piece.firstVcn = ReadLE64(attribute + 16);
    piece.lastVcn = ReadLE64(attribute + 24);
    const uint16_t runsOffset = ReadLE16(attribute + 32);
    // The sizes describe the whole stream and are stored with the piece that starts at VCN 0.
    // Later pieces must not overwrite them; `firstPieceSizes` takes them whatever the first VCN
    // is.
    if (piece.firstVcn == 0 || firstPieceSizes) {
        value.compressionUnit = ReadLE16(attribute + 34);
        value.allocatedSize = ReadLE64(attribute + 40);
        value.dataSize = ReadLE64(attribute + 48);
        value.initializedSize = ReadLE64(attribute + 56);
    }
    // An empty stream can store a last VCN of all ones: adding 1 wraps to 0, which equals its
    // first VCN and passes.
    if (runsOffset > length || piece.lastVcn + 1 < piece.firstVcn ||
        !DecodeDataRuns(attribute + runsOffset, length - runsOffset, piece.firstVcn, clusterCount, piece.runs)) {
        // True despite the damage: the attribute's own length is still good, so the caller can go
        // on to the next one. The piece is dropped and only this stream is marked.
        value.runsDamaged = true;
        return true;
    }
    // The runs must map exactly the piece's VCN range (an empty piece maps nothing).
    const uint64_t mapped = piece.runs.empty() ? 0 : piece.runs.back().vcn + piece.runs.back().length - piece.firstVcn;
    // A piece for VCN 10 to 19 must map 10 clusters. If its runs map another number it is still
    // kept, but the stream is marked as damaged.
    if (mapped != piece.lastVcn + 1 - piece.firstVcn && !(piece.runs.empty() && piece.lastVcn + 1 == piece.firstVcn))
        value.runsDamaged = true;
    value.pieces.push_back(std::move(piece));
    return true;
}

} // namespace

// The low 48 bits are the record number and the high 16 the sequence number: 0x0003000000000005 is
// record 5, sequence 3.
FileReference FileReference::Parse(const uint8_t* p)
{
    const uint64_t raw = ReadLE64(p);
    return {raw & 0xFFFFFFFFFFFFull, uint16_t(raw >> 48)};
}

// NTFS replaces the last two bytes of each 512-byte stride with a sequence number and keeps the
// real bytes in an array near the record's start. A stride whose end does not match was not
// written together with the rest. All ends are compared before any is restored, so a torn record
// is left as it was read.
RecordCheck ApplyFixups(uint8_t* record, uint32_t recordBytes)
{
    // Without the FILE signature there is no record to check; BAAD is the mark of one already
    // found torn, and anything else counts as empty.
    if (recordBytes < 48 || std::memcmp(record, "FILE", 4) != 0)
        return std::memcmp(record, "BAAD", 4) == 0 ? RecordCheck::BadFixups : RecordCheck::Empty;
    if (recordBytes % NTFS_FIXUP_STRIDE != 0)
        return RecordCheck::BadHeader;
    const uint16_t usaOffset = ReadLE16(record + 4);
    const uint16_t usaCount = ReadLE16(record + 6);
    const uint32_t strides = recordBytes / NTFS_FIXUP_STRIDE;
    // One entry for the sequence number plus one per stride: 3 for a 1024-byte record. The array
    // must also end before the first stride's guarded bytes, or restoring them would change the
    // array itself.
    if (usaCount != strides + 1 || usaOffset < 40 || usaOffset % 2 != 0 || usaOffset + 2u * usaCount > recordBytes ||
        usaOffset + 2u * usaCount > NTFS_FIXUP_STRIDE - 2)
        return RecordCheck::BadFixups;
    const uint8_t* usn = record + usaOffset;
    for (uint32_t i = 0; i < strides; ++i) {
        const uint8_t* end = record + (i + 1) * NTFS_FIXUP_STRIDE - 2;
        if (end[0] != usn[0] || end[1] != usn[1])
            return RecordCheck::BadFixups;
    }
    for (uint32_t i = 0; i < strides; ++i)
        std::memcpy(record + (i + 1) * NTFS_FIXUP_STRIDE - 2, usn + 2 * (i + 1), 2);
    return RecordCheck::Valid;
}

// The fields are filled in even when the result is false, so they may be used only after true.
// That result also guarantees that the first attribute lies inside the used bytes and those inside
// the record, which the attribute walk relies on.
bool MFTRecordHeader::Parse(const uint8_t* record, uint32_t recordBytes, MFTRecordHeader& header)
{
    header.usaOffset = ReadLE16(record + 4);
    header.usaCount = ReadLE16(record + 6);
    header.sequence = ReadLE16(record + 16);
    header.firstAttribute = ReadLE16(record + 20);
    header.flags = ReadLE16(record + 22);
    header.usedBytes = ReadLE32(record + 24);
    header.base = FileReference::Parse(record + 32);
    return header.firstAttribute >= 42 && header.firstAttribute % 8 == 0 && header.firstAttribute < recordBytes &&
           header.usedBytes <= recordBytes && header.usedBytes > header.firstAttribute;
}

// Pieces are stored in the order their records were parsed, which need not be VCN order. Both the
// table lookup and Layout need ascending runs. The pointers only spare copying the pieces and do
// not outlive the call.
std::vector<DataRun> AttributeValue::Runs() const
{
    std::vector<const AttributePiece*> order;
    for (const AttributePiece& piece : pieces)
        order.push_back(&piece);
    std::stable_sort(order.begin(), order.end(),
                     [](const AttributePiece* a, const AttributePiece* b) { return a->firstVcn < b->firstVcn; });
    std::vector<DataRun> runs;
    for (const AttributePiece* piece : order)
        runs.insert(runs.end(), piece->runs.begin(), piece->runs.end());
    return runs;
}

// Walks the attributes up to the end marker and stops at the first one whose length makes no
// sense, as the next one could not be found from there; what was gathered before stays in `info`.
// Names and unnamed data are taken from extension records too, while times, the attribute list,
// the number and the header come from the base record alone.
void ParseRecordAttributes(const uint8_t* record, uint32_t recordBytes, uint64_t recordNumber, uint64_t clusterCount,
                           bool extension, MFTRecordInfo& info)
{
    MFTRecordHeader header;
    if (!MFTRecordHeader::Parse(record, recordBytes, header)) {
        info.attributesDamaged = true;
        return;
    }
    if (!extension) {
        info.number = recordNumber;
        info.header = header;
    }
    const uint32_t end = header.usedBytes;
    uint32_t at = header.firstAttribute;
    while (true) {
        // Only four bytes are asked for here because the end marker may be the last thing in the
        // used part; the full 16-byte common header is required after it has been ruled out.
        if (at + 4 > end) {
            info.attributesDamaged = true;   // no end marker before the end of the record
            return;
        }
        const uint8_t* attribute = record + at;
        const uint32_t type = ReadLE32(attribute);
        if (type == ATTR_END)
            return;
        if (at + 16 > end) {
            info.attributesDamaged = true;
            return;
        }
        const uint32_t length = ReadLE32(attribute + 4);
        // The minimum of 16 also guarantees progress: a length of 0 would keep the walk on the
        // same attribute forever.
        if (length < 16 || length % 8 != 0 || length > end - at) {
            info.attributesDamaged = true;
            return;
        }
        const uint8_t nameUnits = attribute[9];
        const bool unnamed = nameUnits == 0;
        const bool resident = attribute[8] == 0;
        uint32_t valueOffset = 0;
        uint32_t valueLength = 0;
        if (resident && length >= RESIDENT_HEADER_BYTES) {
            valueLength = ReadLE32(attribute + 16);
            valueOffset = ReadLE16(attribute + 20);
            // A value that does not fit is treated as empty, so the length checks for times and
            // names below reject it without ending the walk.
            if (valueOffset > length || valueLength > length - valueOffset)
                valueLength = 0, valueOffset = 0;
        }
        bool fits = true;
        switch (type) {
        case ATTR_STANDARD_INFORMATION:
            if (!extension && resident && valueLength >= STANDARD_INFORMATION_BYTES)
                ReadStandardInformation(attribute + valueOffset, info);
            break;
        case ATTR_FILE_NAME:
            if (resident)
                ReadFileName(attribute + valueOffset, valueLength, info);
            break;
        case ATTR_ATTRIBUTE_LIST:
            if (!extension && !info.attributeList.present)
                fits = ReadValue(attribute, at, length, header, recordNumber, clusterCount, true, info.attributeList);
            break;
        case ATTR_DATA:
            // A named data attribute is an alternate stream; mixing its runs into the file's own
            // content would corrupt the map.
            if (unnamed)
                fits = ReadValue(attribute, at, length, header, recordNumber, clusterCount, false, info.data);
            break;
        default:
            break;
        }
        if (!fits) {
            info.attributesDamaged = true;
            return;
        }
        at += length;
    }
}

// Lists the other records that hold attributes, each once and in order of first appearance. A
// record holding several attributes has several entries, and parsing it twice would add its pieces
// twice, which Layout would take for an overlap. Entries naming `self` are left out because the
// base record is already parsed.
std::vector<FileReference> AttributeListRecords(const uint8_t* value, size_t bytes, uint64_t self)
{
    std::vector<FileReference> records;
    size_t at = 0;
    while (bytes - at >= 26) {
        const uint16_t entryLength = ReadLE16(value + at + 4);
        // The minimum keeps the walk moving forward, and the maximum keeps `bytes - at` from
        // wrapping. A bad entry ends the list, but the holders found so far are returned.
        if (entryLength < 26 || entryLength > bytes - at)
            break;
        const FileReference holder = FileReference::Parse(value + at + 16);
        const bool known = std::any_of(records.begin(), records.end(),
                                       [&](const FileReference& r) { return r.record == holder.record; });
        if (holder.record != self && !known)
            records.push_back(holder);
        at += entryLength;
    }
    return records;
}

// Converts 100-nanosecond ticks since 1601 to seconds since 1970, dropping the fraction:
// 116444736000000000 ticks give 0. Earlier times come out negative. A stored 0 is returned as 0
// instead of a date in 1601.
int64_t NtfsTimeToUnix(uint64_t ntfsTime)
{
    constexpr uint64_t TICKS_PER_SECOND = 10000000;
    constexpr int64_t SECONDS_1601_TO_1970 = 11644473600;
    if (ntfsTime == 0)
        return 0;
    return int64_t(ntfsTime / TICKS_PER_SECOND) - SECONDS_1601_TO_1970;
}
