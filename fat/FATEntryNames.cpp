/*
 * Decodes raw 32-byte directory entries into fields, names and times, and judges whether bytes
 * could be such an entry at all. The functions keep no state and work on caller buffers, which
 * must hold a full entry or an 11-byte name. The short-name checksum links a short entry to its
 * long-name parts, and is also searched backwards to recover a first character lost on deletion.
 */
#include "fat/FATEntryNames.h"

#include <algorithm>
#include <ctime>

#include "carving/ByteOrder.h"

namespace {

// Where the 13 characters of a long-name part lie.
constexpr int kLongNameOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

} // namespace

FATShortEntry FATShortEntry::Parse(const uint8_t* bytes)
{
    FATShortEntry e;
    for (int i = 0; i < 11; ++i)
        e.name[i] = bytes[i];
    e.attributes = bytes[11];
    e.caseFlags = bytes[12];
    e.createdTenths = bytes[13];
    e.createdTime = ReadLE16(bytes + 14);
    e.createdDate = ReadLE16(bytes + 16);
    e.accessedDate = ReadLE16(bytes + 18);
    e.firstClusterHigh = ReadLE16(bytes + 20);
    e.modifiedTime = ReadLE16(bytes + 22);
    e.modifiedDate = ReadLE16(bytes + 24);
    e.firstClusterLow = ReadLE16(bytes + 26);
    e.size = ReadLE32(bytes + 28);
    return e;
}

uint8_t ShortNameChecksum(const uint8_t* name11)
{
    uint8_t sum = 0;
    // Each step rotates the sum right by one bit and adds the next byte modulo 256: a sum of 0x41
    // turns into 0x80 + 0x20 = 0xA0 before the addition.
    for (int i = 0; i < 11; ++i)
        sum = uint8_t(((sum & 1) ? 0x80 : 0) + (sum >> 1) + name11[i]);
    return sum;
}

uint8_t FirstByteForChecksum(const uint8_t* name11, uint8_t checksum)
{
    uint8_t name[11];
    for (int i = 0; i < 11; ++i)
        name[i] = name11[i];
    // With the other ten bytes fixed, every rotation and addition maps the 256 byte values one to
    // one, so exactly one first byte matches.
    for (int first = 0; first < 256; ++first) {
        name[0] = uint8_t(first);
        if (ShortNameChecksum(name) == checksum)
            return uint8_t(first);
    }
    return name11[0];   // not reached: every checksum has one first byte
}

std::string ShortNameText(const uint8_t* name11, uint8_t caseFlags)
{
    auto part = [](const uint8_t* bytes, int length, bool lower) {
        std::string text;
        for (int i = 0; i < length; ++i) {
            uint8_t c = bytes[i];
            if (i == 0 && c == 0x05)
                c = 0xE5;
            if (c >= 0x80)
                c = '_';
            else if (lower && c >= 'A' && c <= 'Z')
                c = uint8_t(c - 'A' + 'a');
            text += char(c);
        }
        // Only trailing blanks are padding; a blank inside the name stays.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    };
    std::string name = part(name11, 8, caseFlags & 0x08);
    const std::string extension = part(name11 + 8, 3, caseFlags & 0x10);
    if (!extension.empty())
        name += "." + extension;
    return name;
}

bool LooksLikeEntry(const uint8_t* bytes)
{
    const uint8_t attributes = bytes[11];
    if (bytes[0] == FAT_ENTRY_END) {
        // An unused entry is all zeros.
        for (uint32_t i = 0; i < FAT_ENTRY_BYTES; ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    }
    // Must come before the name check: the high bytes of UTF-16 characters are often zero and
    // would fail it as control characters.
    if (attributes == FAT_ATTR_LONG_NAME)
        return bytes[12] == 0 && bytes[26] == 0 && bytes[27] == 0;
    if (attributes & 0xC0)
        return false;
    for (int i = 0; i < 11; ++i) {
        const uint8_t c = bytes[i];
        if (i == 0 && (c == FAT_ENTRY_DELETED || c == 0x05))
            continue;
        if (c < 0x20 || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
            c == '\\' || c == '|' || c == 0x7F)
            return false;
    }
    return true;
}

void AppendLongNameUnits(const uint8_t* bytes, std::vector<uint16_t>& units, bool& terminated)
{
    terminated = false;
    for (int offset : kLongNameOffsets) {
        const uint16_t unit = ReadLE16(bytes + offset);
        // What follows the terminator is padding and must not reach the name. A part with all 13
        // places used leaves terminated false.
        if (unit == 0x0000) {
            terminated = true;
            return;
        }
        units.push_back(unit);
    }
}

int64_t FATTimeToUnix(uint16_t date, uint16_t time, uint8_t tenths)
{
    // Day takes 5 bits, month 4 and year 7: 0x5821 gives day 1, month 1 and 1980 + 44 = 2024.
    const int day = date & 0x1F;
    const int month = (date >> 5) & 0x0F;
    const int year = 1980 + (date >> 9);
    if (date == 0 || day < 1 || month < 1 || month > 12)
        return 0;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // The bit fields can hold more than a clock allows, such as 31 * 2 = 62 seconds, so each is
    // capped.
    local.tm_hour = std::min(time >> 11, 23);
    local.tm_min = std::min((time >> 5) & 0x3F, 59);
    local.tm_sec = std::min((time & 0x1F) * 2 + (tenths >= 100 ? 1 : 0), 59);
    // Lets mktime decide whether daylight saving time applied on that date.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    return seconds == std::time_t(-1) ? 0 : int64_t(seconds);
}
