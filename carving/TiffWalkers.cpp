// Length walkers for TIFF and the camera RAW formats built on it (Canon CR2, Nikon NEF,
// Pentax PEF, Olympus ORF), and for Fujifilm RAF, which has a header of its own.
//
// TIFF layout as the walker reads it (all offsets count from the file's first byte):
//   header  0  2  byte order, "II" little-endian or "MM" big-endian
//           2  2  42 (Olympus writes "RO" / "RS" here, little-endian)
//           4  4  offset of the first image file directory (IFD)
//   IFD     0  2  entry count c
//           2  12c entries: tag (2), type (2), count (4), value or offset (4)
//      2 + 12c 4  offset of the next IFD, 0 at the end of the chain
// An entry's data lives in its 4-byte value field when it fits there, else at the
// offset the field gives. The file ends at the furthest of: every IFD, every
// out-of-line entry value, and every strip (or embedded JPEG) listed by an IFD.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "carving/ByteOrder.h"
#include "carving/CarvingCursor.h"
#include "carving/Walkers.h"
#include "engine/FileTypes.h"

namespace {

constexpr uint16_t TAG_MAKE = 271;
constexpr uint16_t TAG_STRIP_OFFSETS = 273;
constexpr uint16_t TAG_STRIP_BYTE_COUNTS = 279;
constexpr uint16_t TAG_SUB_IFDS = 330;
constexpr uint16_t TAG_JPEG_INTERCHANGE_OFFSET = 513;
constexpr uint16_t TAG_JPEG_INTERCHANGE_LENGTH = 514;

constexpr uint16_t TIFF_TYPE_IFD = 13;       // a 32-bit IFD offset (TIFF technical notes)
constexpr uint32_t MAX_IFD_ENTRIES = 512;
constexpr uint32_t IFD_ENTRY_BYTES = 12;
constexpr uint32_t MAX_MAKE_BYTES = 32;
// Entry counts and out-of-line offsets beyond this cannot belong to a file we may find.
constexpr uint32_t MAX_ENTRY_FIELD = 0x20000000;

// Bounds on the work a damaged or hostile header can cause. Real files stay far below:
// a multi-page TIFF has one IFD per page, and a strip array of 64 MiB would describe
// sixteen million strips.
constexpr size_t MAX_IFDS_WALKED = 8192;
constexpr uint64_t MAX_ARRAY_BYTES_READ = 64ull << 20;

// Size of one element of an entry's data, by TIFF field type. The IFD type (13) is a
// 32-bit offset like LONG; writers use it for SubIFDs. Other unknown types count as
// one byte and are never looked at (the walk skips types it does not know).
uint32_t ElementSize(uint16_t type)
{
    switch (type) {
    case 3: case 8: return 2;              // SHORT, SSHORT
    case 4: case 9: case 11: return 4;     // LONG, SLONG, FLOAT
    case TIFF_TYPE_IFD: return 4;
    case 5: case 10: case 12: return 8;    // RATIONAL, SRATIONAL, DOUBLE
    default: return 1;                     // BYTE, ASCII, SBYTE, UNDEFINED
    }
}

bool IsKnownType(uint16_t type)
{
    return type <= 12 || type == TIFF_TYPE_IFD;
}

// One strip (or embedded JPEG) array of an IFD: either StripOffsets / tag 513 or
// StripByteCounts / tag 514, with its elements as stored in the file.
struct TiffArray {
    uint32_t count = 0;
    uint32_t elementSize = 1;
    std::vector<uint8_t> data;      // the value field's 4 bytes, or the out-of-line bytes

    // Element k at its own width, in the file's byte order. Only 1-, 2- and 4-byte
    // elements are integers a reader accepts here; the caller refuses the others.
    uint32_t Element(uint32_t k, bool bigEndian) const
    {
        const uint8_t* p = data.data() + static_cast<size_t>(k) * elementSize;
        switch (elementSize) {
        case 2: return Read16(p, bigEndian);
        case 4: return Read32(p, bigEndian);
        default: return *p;
        }
    }
};

// One walk over the IFD chain of a TIFF-structured file that starts at `m_nStartUnit`.
class CTiffWalk {
public:
    CTiffWalk(CCarvingCursor& cursor, uint32_t startUnit, bool bigEndian, FileTypeCode& type)
        : m_cursor(cursor), m_nStartUnit(startUnit), m_bBigEndian(bigEndian), m_nType(type)
    {
    }

    // Walks the chain from `firstIfd`; false when the file is not found.
    bool Run(uint32_t firstIfd, uint64_t& size);

private:
    // Places the cursor at byte `offset` of the file.
    bool SeekFileOffset(uint32_t offset)
    {
        return m_cursor.SeekUnit(m_nStartUnit) && (offset == 0 || m_cursor.SkipBytes(offset) >= 0);
    }
    bool ReadAt(uint32_t offset, void* destination, uint32_t bytes)
    {
        return SeekFileOffset(offset) && (bytes == 0 || m_cursor.ReadBytes(destination, bytes) == bytes);
    }
    bool Grow(uint64_t end)
    {
        m_nSize = std::max(m_nSize, end);
        return m_nSize < MAX_FIND_SIZE;
    }

    // The value field as a number, in the file's byte order. Big-endian files keep a
    // 2-byte value in the field's first two bytes; 1- and 3-byte values are taken as
    // the field's bytes read little-endian.
    uint32_t FieldValue(const uint8_t* field, uint64_t dataBytes) const
    {
        if (!m_bBigEndian)
            return ReadLE32(field);
        if (dataBytes == 2)
            return ReadBE16(field);
        if (dataBytes >= 4)
            return ReadBE32(field);
        return ReadLE32(field);
    }

    bool WalkIfd(uint32_t ifd, uint32_t& next);
    bool ReadMake(uint32_t offset, uint64_t dataBytes);
    bool LoadArray(TiffArray& array, uint32_t count, uint32_t elementSize, const uint8_t* field,
                   uint64_t dataBytes, uint32_t value);
    bool LastSubIfd(uint64_t dataBytes, uint32_t value, uint32_t& subIfd);

    CCarvingCursor& m_cursor;
    uint32_t m_nStartUnit;
    bool m_bBigEndian;
    FileTypeCode& m_nType;
    uint64_t m_nSize = 0;
    uint64_t m_nArrayBytesRead = 0;
};

bool CTiffWalk::Run(uint32_t firstIfd, uint64_t& size)
{
    m_nSize = firstIfd;
    if (m_nSize >= MAX_FIND_SIZE)
        return false;

    // A chain (or a NEF sub-IFD choice) that leads back to an IFD already walked ends
    // the walk there: everything that IFD describes has been measured once already.
    std::unordered_set<uint32_t> walked;
    uint32_t ifd = firstIfd;
    while (ifd != 0) {
        if (!walked.insert(ifd).second)
            break;
        if (walked.size() > MAX_IFDS_WALKED)
            return false;
        uint32_t next = 0;
        if (!WalkIfd(ifd, next))
            return false;
        ifd = next;
    }
    size = m_nSize;
    return true;
}

bool CTiffWalk::WalkIfd(uint32_t ifd, uint32_t& next)
{
    if (ifd >= MAX_FIND_SIZE)
        return false;
    uint8_t countBytes[2];
    if (!ReadAt(ifd, countBytes, 2))
        return false;
    const uint32_t entryCount = Read16(countBytes, m_bBigEndian);
    if (entryCount > MAX_IFD_ENTRIES)
        return false;
    if (!Grow(uint64_t{ifd} + IFD_ENTRY_BYTES * entryCount + 6))
        return false;

    // The entries and the next-IFD offset, read in one go while the cursor is there.
    std::vector<uint8_t> table(IFD_ENTRY_BYTES * entryCount + 4);
    if (m_cursor.ReadBytes(table.data(), static_cast<uint32_t>(table.size())) != table.size())
        return false;
    next = Read32(table.data() + IFD_ENTRY_BYTES * entryCount, m_bBigEndian);

    TiffArray offsets;
    TiffArray lengths;
    for (uint32_t i = 0; i < entryCount; ++i) {
        const uint8_t* entry = table.data() + IFD_ENTRY_BYTES * i;
        const uint16_t tag = Read16(entry, m_bBigEndian);
        const uint16_t fieldType = Read16(entry + 2, m_bBigEndian);
        const uint32_t count = Read32(entry + 4, m_bBigEndian);
        const uint8_t* field = entry + 8;
        if (!IsKnownType(fieldType))
            continue;

        const uint32_t elementSize = ElementSize(fieldType);
        const uint64_t dataBytes = uint64_t{elementSize} * count;
        const uint32_t value = FieldValue(field, dataBytes);
        const bool outOfLine = dataBytes > 4;
        // Only an out-of-line value is an offset; a value kept in the field is data
        // (four ASCII letters, two SHORTs) and may take any bit pattern.
        if (count > MAX_ENTRY_FIELD || (outOfLine && value > MAX_ENTRY_FIELD))
            return false;
        // Out-of-line data is part of the file; past the size limit the walk ends here.
        if (outOfLine && !Grow(uint64_t{value} + dataBytes))
            return false;

        switch (tag) {
        case TAG_MAKE:
            if (outOfLine && !ReadMake(value, dataBytes))
                return false;
            break;
        case TAG_STRIP_OFFSETS:
        case TAG_JPEG_INTERCHANGE_OFFSET:
            if (!LoadArray(offsets, count, elementSize, field, dataBytes, value))
                return false;
            break;
        case TAG_STRIP_BYTE_COUNTS:
        case TAG_JPEG_INTERCHANGE_LENGTH:
            if (!LoadArray(lengths, count, elementSize, field, dataBytes, value))
                return false;
            break;
        case TAG_SUB_IFDS:
            // Nikon keeps the raw data in the last sub-IFD: the walk goes there instead of
            // to the next IFD of the main chain.
            if (m_nType == FT_NEF && count > 0 && !LastSubIfd(dataBytes, value, next))
                return false;
            break;
        default:
            break;
        }
    }

    // Every offset needs its length; an IFD with neither array is fine.
    if (offsets.count != lengths.count)
        return false;
    if (offsets.count > 0 && (offsets.elementSize == 8 || lengths.elementSize == 8))
        return false;   // RATIONAL or DOUBLE positions: not a file any reader accepts
    for (uint32_t k = 0; k < offsets.count; ++k) {
        if (!Grow(uint64_t{offsets.Element(k, m_bBigEndian)} + lengths.Element(k, m_bBigEndian)))
            return false;
    }
    return true;
}

bool CTiffWalk::ReadMake(uint32_t offset, uint64_t dataBytes)
{
    const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(dataBytes, MAX_MAKE_BYTES));
    char text[MAX_MAKE_BYTES];
    if (!ReadAt(offset, text, bytes))
        return false;
    std::string make(text, strnlen(text, bytes));
    for (char& c : make)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    m_nType = RawTypeFromMake(m_cursor.Selection(), make);
    return true;
}

bool CTiffWalk::LoadArray(TiffArray& array, uint32_t count, uint32_t elementSize, const uint8_t* field,
                          uint64_t dataBytes, uint32_t value)
{
    array.count = count;
    array.elementSize = elementSize;
    if (dataBytes <= 4) {
        array.data.assign(field, field + 4);
        return true;
    }
    m_nArrayBytesRead += dataBytes;
    if (dataBytes >= MAX_FIND_SIZE || m_nArrayBytesRead > MAX_ARRAY_BYTES_READ)
        return false;
    array.data.resize(static_cast<size_t>(dataBytes));
    return ReadAt(value, array.data.data(), static_cast<uint32_t>(dataBytes));
}

bool CTiffWalk::LastSubIfd(uint64_t dataBytes, uint32_t value, uint32_t& subIfd)
{
    if (dataBytes <= 4) {
        subIfd = value;
        return true;
    }
    uint8_t last[4];
    if (!ReadAt(static_cast<uint32_t>(value + dataBytes - 4), last, 4))
        return false;
    subIfd = Read32(last, m_bBigEndian);
    return true;
}

}  // namespace

FileTypeCode RawTypeFromMake(const CTypeSelection& selection, const std::string& make)
{
    struct MakerRule {
        const char* word;
        FileTypeCode type;
    };
    static constexpr MakerRule rules[] = {
        {"CANON", FT_CR2},
        {"NIKON", FT_NEF},
        {"PENTAX", FT_PEF},
        {"OLYMPUS", FT_ORF},
    };
    // The first maker word found decides, even when its row is off.
    for (const MakerRule& rule : rules) {
        if (make.find(rule.word) != std::string::npos)
            return selection.Row(FindFileType(rule.type)->row) ? rule.type : FileTypeCode{FT_TIFF};
    }
    return FT_TIFF;
}

bool MeasureTiff(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode& type)
{
    type = FT_TIFF;
    const bool bigEndian = header[0] == 'M' && header[1] == 'M';
    const uint32_t firstIfd = Read32(header + 4, bigEndian);

    uint64_t measured = 0;
    CTiffWalk walk(cursor, unit, bigEndian, type);
    if (!walk.Run(firstIfd, measured))
        return false;
    // A file that no maker rule claimed is a plain TIFF, which needs its own row.
    if (type == FT_TIFF && !cursor.Selection().Row(ROW_TIF))
        return false;
    size = static_cast<uint32_t>(measured);
    return true;
}

// Fujifilm RAF header: 0 "FUJIFILMCCD-RAW", ... 100 offset and 104 length (big-endian)
// of the raw sensor data, which is the last part of the file.
bool MeasureRaf(CCarvingCursor&, uint32_t, const uint8_t* header, uint32_t& size, FileTypeCode&)
{
    if (std::memcmp(header + 4, "FILMCCD-RAW", 11) != 0)
        return false;
    const uint64_t end = uint64_t{ReadBE32(header + 100)} + ReadBE32(header + 104);
    if (end >= MAX_FIND_SIZE)
        return false;
    size = static_cast<uint32_t>(end);
    return true;
}
