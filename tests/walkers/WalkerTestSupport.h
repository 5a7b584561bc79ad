// Shared pieces of the walker tests: the real media files of the fixture script, and a
// builder for TIFF files laid out byte by byte. The drive image and the raw driver over
// it come from tests/support.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/FileTypes.h"
#include "tests/support/DriveImage.h"

// The file alone at unit 2, followed by other data, probed with the given rows.
ProbeResult ProbeAlone(const Bytes& file, std::initializer_list<int> rows);

// The folder with the files of make-media-fixtures.sh, made once per build tree.
const std::filesystem::path& MediaFixtures();
Bytes MediaFixture(const std::string& name);

// One IFD entry as the builder writes it. Data of up to four bytes goes into the value
// field; longer data is appended to the file and the field gets its offset.
struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    Bytes data;                   // the entry's data in the file's byte order
    bool rawField = false;        // write `field` as the value field, `data` unused
    uint32_t field = 0;
};

class CTiffBuilder {
public:
    explicit CTiffBuilder(bool bigEndian);

    // Entries of the common types, their data in the file's byte order.
    TiffEntry Shorts(uint16_t tag, std::initializer_list<uint32_t> values) const;
    TiffEntry Longs(uint16_t tag, std::initializer_list<uint32_t> values, uint16_t type = 4) const;
    TiffEntry Bytes8(uint16_t tag, std::initializer_list<uint32_t> values) const;
    TiffEntry Ascii(uint16_t tag, const std::string& text) const;   // with the final zero
    // An entry whose count and value field are given as they are, with no data written.
    TiffEntry Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t field) const;

    // Appends an IFD (after its out-of-line data) and returns its offset.
    uint32_t AddIfd(const std::vector<TiffEntry>& entries, uint32_t next = 0);
    void SetFirstIfd(uint32_t offset);
    void SetNextIfd(uint32_t ifd, uint32_t next);
    // Grows the file with zero bytes to at least `size` bytes.
    void ExtendTo(uint32_t size);
    uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }
    const Bytes& File() const { return m_bytes; }

private:
    void Put16(size_t at, uint32_t v);
    void Put32(size_t at, uint32_t v);
    uint32_t Append(const Bytes& data);
    bool m_bBigEndian;
    Bytes m_bytes;
};
