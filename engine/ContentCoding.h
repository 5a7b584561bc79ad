// Content a file system keeps coded in units of a fixed size (NTFS compression: LZNT1 in
// units of 16 clusters). A coded file's extents describe its stored stream, unit after
// unit: unit i of the content comes from bytes [i * U, (i + 1) * U) of the extents laid
// end to end. Within a unit the stored bytes come first and holes fill the rest: a unit
// with no hole is kept as it is, one of holes only reads as zeros, and one with fewer
// stored bytes than U holds coded data that its decoder turns into the unit's U bytes.
// CCodedContent (engine/CodedContent.h) reads them.
#pragma once

#include <cstddef>
#include <cstdint>

class IUnitDecoder {
public:
    virtual ~IUnitDecoder() = default;
    // The method's name in listings ("lznt1").
    virtual const char* Name() const = 0;
    // Decodes `storedBytes` of coded data into out[0 .. outBytes); what the data does not
    // fill is zeros. Returns how many bytes from the start of `out` decoded soundly:
    // outBytes when the whole unit did, less when the data breaks its format there.
    virtual size_t Decode(const uint8_t* stored, size_t storedBytes, uint8_t* out, size_t outBytes) const = 0;
};

// How a file's content is kept. The default (no decoder) means its extents are its content.
struct ContentCoding {
    const IUnitDecoder* decoder = nullptr;   // lives as long as the program
    uint32_t unitBytes = 0;

    bool IsCoded() const { return decoder != nullptr && unitBytes != 0; }
};

// Units larger than this are not read (NTFS writes 64 KiB units: 16 clusters of 4 KiB).
constexpr uint32_t MAX_CODED_UNIT_BYTES = 1u << 20;
