// The Multi-Picture Format index, read from the bytes of its APP2 segment.

#include "carving/MpfIndex.h"

#include <algorithm>
#include <utility>

#include "carving/ByteOrder.h"

namespace {

constexpr uint16_t kTagNumberOfImages = 0xB001;
constexpr uint16_t kTagMpEntry = 0xB002;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeUndefined = 7;
constexpr uint32_t kEntryBytes = 16;

} // namespace

// The pictures are gathered in a local list and stored only after every check has passed. A caller
// may therefore ignore the result and test Followers(), as MeasureJpeg does.
bool CMpfIndex::Parse(const uint8_t* payload, size_t bytes, uint64_t headerStart)
{
    m_followers.clear();
    if (bytes < 8)
        return false;
    bool bigEndian = false;
    if (payload[0] == 'M' && payload[1] == 'M')
        bigEndian = true;
    else if (payload[0] != 'I' || payload[1] != 'I')
        return false;
    if (Read16(payload + 2, bigEndian) != 42)
        return false;
    const uint32_t directory = Read32(payload + 4, bigEndian);
    // The order matters: once directory is known not to exceed bytes, the subtraction cannot wrap.
    // The two bytes are the entry count.
    if (directory < 8 || directory > bytes || bytes - directory < 2)
        return false;
    const uint16_t entries = Read16(payload + directory, bigEndian);
    // Dividing the space left avoids a product that could overflow: 50 bytes with the directory at
    // 8 leave 40, room for 3 entries.
    if (entries == 0 || entries > MAX_DIRECTORY_ENTRIES || (bytes - directory - 2) / 12 < entries)
        return false;

    uint32_t declaredPictures = 0;   // from tag B001, when present
    uint32_t listAt = 0;
    uint32_t listBytes = 0;
    // Entries may come in any order; if a tag is repeated, the last match counts.
    for (uint16_t i = 0; i < entries; ++i) {
        const uint8_t* entry = payload + directory + 2 + 12u * i;
        const uint16_t tag = Read16(entry, bigEndian);
        const uint16_t type = Read16(entry + 2, bigEndian);
        const uint32_t count = Read32(entry + 4, bigEndian);
        if (tag == kTagNumberOfImages && type == kTypeLong && count == 1)
            declaredPictures = Read32(entry + 8, bigEndian);
        else if (tag == kTagMpEntry && type == kTypeUndefined) {
            listBytes = count;
            listAt = Read32(entry + 8, bigEndian);
        }
    }
    // Also catches a directory without a usable B002 entry, since listBytes then stays 0.
    if (listBytes == 0 || listBytes % kEntryBytes != 0)
        return false;
    const uint32_t pictures = listBytes / kEntryBytes;
    // A 48-byte list means 3 pictures, and B001, when present and not 0, must agree.
    if (pictures < 2 || pictures > MAX_PICTURES || (declaredPictures != 0 && declaredPictures != pictures))
        return false;
    if (listAt < 8 || listAt > bytes || bytes - listAt < listBytes)
        return false;

    const uint8_t* list = payload + listAt;
    if (Read32(list + 8, bigEndian) != 0)   // the primary picture starts the file
        return false;
    std::vector<CMpfPicture> followers;
    for (uint32_t i = 1; i < pictures; ++i) {
        const uint8_t* entry = list + kEntryBytes * i;
        const uint32_t size = Read32(entry + 4, bigEndian);
        const uint32_t offset = Read32(entry + 8, bigEndian);
        // A JPEG holds at least its start and end markers.
        if (offset == 0 || size < 4 || size > MAX_PICTURE_BYTES)
            return false;
        // The sum is 64-bit, so a large offset cannot wrap. With headerStart 30, offset 1000
        // becomes file position 1030.
        followers.push_back({headerStart + offset, size});
    }
    // Once sorted by start, comparing neighbours is enough to find any overlap.
    std::sort(followers.begin(), followers.end(),
              [](const CMpfPicture& a, const CMpfPicture& b) { return a.start < b.start; });
    // Touching is allowed: after 500 bytes at 1000, a start of 1500 passes and 1499 fails.
    for (size_t i = 1; i < followers.size(); ++i)
        if (followers[i].start < followers[i - 1].start + followers[i - 1].bytes)
            return false;
    m_followers = std::move(followers);
    return true;
}
