#include "exfat/ExFATEntrySets.h"

#include <ctime>

#include "carving/ByteOrder.h"

namespace {

constexpr uint8_t TYPE_END = 0x00;
constexpr uint8_t TYPE_IN_USE = 0x80;
constexpr uint8_t TYPE_BITMAP = 0x81;
constexpr uint8_t TYPE_UPCASE = 0x82;
constexpr uint8_t TYPE_LABEL = 0x83;
constexpr uint8_t TYPE_FILE = 0x85;
constexpr uint8_t TYPE_STREAM = 0xC0;
constexpr uint8_t TYPE_NAME = 0xC1;
// Secondary entries of a set that readers may pass over (vendor extensions).
constexpr uint8_t TYPE_BENIGN_SECONDARY_FIRST = 0xE0;

constexpr uint32_t NAME_CHARS_PER_ENTRY = 15;
constexpr uint32_t MIN_SECONDARY_COUNT = 2;    // a stream and at least one name
constexpr uint32_t MAX_SECONDARY_COUNT = 18;   // a stream and 17 names (255 characters)
constexpr uint32_t LABEL_MAX_CHARS = 11;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Reads the set whose File entry is entry `first` of `count` entries; false when it is
// damaged (see ParseExFATDirectory).
bool ReadEntrySet(const uint8_t* bytes, size_t count, size_t first, ExFATEntrySet& set, size_t& setEntries)
{
    const uint8_t* file = bytes + first * EXFAT_ENTRY_BYTES;
    const bool inUse = (file[0] & TYPE_IN_USE) != 0;
    const uint32_t secondaries = file[1];
    if (secondaries < MIN_SECONDARY_COUNT || secondaries > MAX_SECONDARY_COUNT)
        return false;
    if (first + secondaries >= count)
        return false;   // the set runs past the end of the directory

    // The set as it was written: a deleted set's types get their in-use bit back.
    uint8_t copy[(MAX_SECONDARY_COUNT + 1) * EXFAT_ENTRY_BYTES];
    const size_t setBytes = size_t(secondaries + 1) * EXFAT_ENTRY_BYTES;
    for (size_t i = 0; i < setBytes; ++i)
        copy[i] = file[i];
    for (uint32_t j = 0; j <= secondaries; ++j) {
        uint8_t& type = copy[j * EXFAT_ENTRY_BYTES];
        if (((type & TYPE_IN_USE) != 0) != inUse)
            return false;   // live and deleted entries mixed: the slots were reused
        type |= TYPE_IN_USE;
    }
    const uint8_t* stream = copy + EXFAT_ENTRY_BYTES;
    if (stream[0] != TYPE_STREAM)
        return false;
    const uint32_t nameLength = stream[3];
    const uint32_t nameEntries = (nameLength + NAME_CHARS_PER_ENTRY - 1) / NAME_CHARS_PER_ENTRY;
    if (nameLength == 0 || nameEntries > secondaries - 1)
        return false;
    for (uint32_t j = 2; j <= secondaries; ++j) {
        const uint8_t type = copy[j * EXFAT_ENTRY_BYTES];
        const bool ok = j < 2 + nameEntries ? type == TYPE_NAME : type >= TYPE_BENIGN_SECONDARY_FIRST;
        if (!ok)
            return false;
    }
    if (ExFATEntrySetChecksum(copy, secondaries + 1) != ReadLE16(copy + 2))
        return false;

    set = {};
    set.entryIndex = uint32_t(first);
    set.inUse = inUse;
    set.attributes = ReadLE16(copy + 4);
    set.created = ExFATTimeToUnix(ReadLE32(copy + 8), copy[20], copy[22]);
    set.modified = ExFATTimeToUnix(ReadLE32(copy + 12), copy[21], copy[23]);
    set.accessed = ExFATTimeToUnix(ReadLE32(copy + 16), 0, copy[24]);
    set.noFatChain = (stream[1] & 0x02) != 0;
    set.validDataLength = ReadLE64(stream + 8);
    set.firstCluster = ReadLE32(stream + 20);
    set.dataLength = ReadLE64(stream + 24);

    // The name: 15 characters from each name entry, nameLength in all.
    uint8_t chars[MAX_SECONDARY_COUNT * NAME_CHARS_PER_ENTRY * 2];
    size_t at = 0;
    for (uint32_t j = 0; j < nameEntries; ++j) {
        const uint8_t* name = copy + (2 + j) * EXFAT_ENTRY_BYTES + 2;
        for (uint32_t k = 0; k < NAME_CHARS_PER_ENTRY * 2; ++k)
            chars[at++] = name[k];
    }
    set.name = Utf16LeToUtf8(chars, nameLength);
    setEntries = secondaries + 1;
    return true;
}

} // namespace

uint16_t ExFATEntrySetChecksum(const uint8_t* set, size_t entries)
{
    const size_t bytes = entries * EXFAT_ENTRY_BYTES;
    uint16_t checksum = 0;
    for (size_t i = 0; i < bytes; ++i) {
        if (i == 2 || i == 3)
            continue;
        checksum = uint16_t(((checksum & 1) ? 0x8000 : 0) + (checksum >> 1) + set[i]);
    }
    return checksum;
}

int64_t ExFATTimeToUnix(uint32_t stamp, uint8_t tenMs, uint8_t utcOffset)
{
    if (stamp == 0)
        return 0;
    const unsigned seconds = (stamp & 0x1F) * 2;
    const unsigned minute = (stamp >> 5) & 0x3F;
    const unsigned hour = (stamp >> 11) & 0x1F;
    const unsigned day = (stamp >> 16) & 0x1F;
    const unsigned month = (stamp >> 21) & 0x0F;
    const unsigned year = 1980 + (stamp >> 25);
    if (seconds > 59 || minute > 59 || hour > 23 || day < 1 || day > 31 || month < 1 || month > 12)
        return 0;
    // The 10 ms increment refines the two-second field; the entry keeps whole seconds.
    const int64_t extra = tenMs <= 199 ? tenMs / 100 : 0;
    const int64_t wall = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + seconds + extra;
    if (utcOffset & 0x80) {
        // Signed 7-bit quarter hours east of UTC.
        const int quarters = (utcOffset & 0x40) ? int(utcOffset & 0x7F) - 128 : int(utcOffset & 0x7F);
        return wall - int64_t(quarters) * 15 * 60;
    }
    // Local time of whoever wrote it; this computer's zone is the best guess.
    std::tm local{};
    local.tm_year = int(year) - 1900;
    local.tm_mon = int(month) - 1;
    local.tm_mday = int(day);
    local.tm_hour = int(hour);
    local.tm_min = int(minute);
    local.tm_sec = int(seconds + extra);
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    return t == std::time_t(-1) ? wall : int64_t(t);
}

ExFATDirectoryListing ParseExFATDirectory(const uint8_t* bytes, size_t length)
{
    ExFATDirectoryListing listing;
    if (!bytes)
        return listing;
    const size_t count = length / EXFAT_ENTRY_BYTES;
    for (size_t i = 0; i < count;) {
        const uint8_t* entry = bytes + i * EXFAT_ENTRY_BYTES;
        const uint8_t type = entry[0];
        if (type == TYPE_END)
            break;
        if ((type | TYPE_IN_USE) == TYPE_FILE) {
            ExFATEntrySet set;
            size_t setEntries = 0;
            if (ReadEntrySet(bytes, count, i, set, setEntries)) {
                listing.sets.push_back(std::move(set));
                i += setEntries;
            } else {
                ++listing.damagedSets;
                ++i;
            }
            continue;
        }
        if (type == TYPE_BITMAP && listing.bitmapCluster == 0 && (entry[1] & 1) == 0) {
            listing.bitmapCluster = ReadLE32(entry + 20);
            listing.bitmapBytes = ReadLE64(entry + 24);
        } else if (type == TYPE_UPCASE && listing.upcaseCluster == 0) {
            listing.upcaseCluster = ReadLE32(entry + 20);
            listing.upcaseBytes = ReadLE64(entry + 24);
        } else if (type == TYPE_LABEL && !listing.hasLabel) {
            const uint32_t chars = entry[1] <= LABEL_MAX_CHARS ? entry[1] : LABEL_MAX_CHARS;
            listing.hasLabel = true;
            listing.label = Utf16LeToUtf8(entry + 2, chars);
        }
        ++i;   // any other entry (GUID, vendor, a stray secondary) is passed over
    }
    return listing;
}
