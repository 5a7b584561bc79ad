// Multi-Picture Format index: the APP2 segment "MPF\0" of a JPEG from a current camera or
// phone, listing the pictures the file holds. The first is the primary picture (the JPEG
// the segment belongs to); the others (a large preview, sometimes more) are whole JPEGs
// stored after the primary picture's end marker, each at an offset counted from the MP
// header: the byte order mark right after "MPF\0".
//
// The payload after "MPF\0" is TIFF-structured: byte order mark, 42, the offset of the
// first directory, then the directory (entry count, 12-byte entries). Tag B002 (MP Entry,
// type UNDEFINED) holds 16 bytes per picture: attributes, size, offset, two dependent
// picture numbers. The primary picture's entry has offset 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CMpfPicture {
    uint64_t start = 0;   // from the start of the file
    uint64_t bytes = 0;
};

class CMpfIndex {
public:
    // A picture larger than this is taken as a damaged index.
    static constexpr uint64_t MAX_PICTURE_BYTES = 512ull << 20;
    static constexpr uint32_t MAX_PICTURES = 64;
    static constexpr uint16_t MAX_DIRECTORY_ENTRIES = 64;

    // Reads the payload after "MPF\0" (`bytes` long) whose MP header lies at byte
    // `headerStart` of the file. False, with no pictures kept, for anything but a sound
    // index of two or more pictures whose followers lie after `headerStart`, in order of
    // their offsets, none overlapping another.
    bool Parse(const uint8_t* payload, size_t bytes, uint64_t headerStart);

    // The pictures after the primary one, in file order.
    const std::vector<CMpfPicture>& Followers() const { return m_followers; }

private:
    std::vector<CMpfPicture> m_followers;
};
