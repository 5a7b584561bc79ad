// Shared pieces of the carving tests: a disk image built in memory unit by unit, a raw
// driver over it, and the real pictures that the fixture script makes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "carving/Recognition.h"
#include "carving/VirtualDriver.h"

using Bytes = std::vector<uint8_t>;

// A drive image of 512-byte units. Units 0 and 1 (never swept by the raw driver) are
// there from the start, so the first Place() lands on unit 2.
class CImageBuilder {
public:
    static constexpr uint32_t kUnitBytes = 512;

    CImageBuilder() : m_bytes(2 * kUnitBytes, 0) {}

    // Appends `content` at the next unit boundary; returns its first unit.
    uint32_t Place(const Bytes& content);
    // Appends `count` units filled with `fill`.
    uint32_t AddUnits(uint32_t count, uint8_t fill = 0);
    // Appends `count` units of pseudo-random bytes that start with no known signature.
    uint32_t AddNoiseUnits(uint32_t count, uint32_t seed = 1);

    uint32_t UnitCount() const { return static_cast<uint32_t>(m_bytes.size() / kUnitBytes); }
    Bytes& Data() { return m_bytes; }

private:
    void PadToUnit();
    Bytes m_bytes;
};

// A raw driver over a copy of the image; every type selected unless told otherwise.
std::unique_ptr<CVirtualDriver> OpenImage(const Bytes& image, bool allTypes = true);
// The carving recogniser of a driver.
CRecogniser& RecogniserOf(CLogicalDriver& driver);

// `length` bytes of the image from byte `offset` of `unit`: what a cursor read must give.
Bytes ImageRange(const Bytes& image, uint32_t unit, uint32_t offset, uint32_t length);

Bytes ReadFileBytes(const std::filesystem::path& path);

// The folder with the pictures of make-picture-fixtures.sh, made once per build tree.
const std::filesystem::path& PictureFixtures();

// A JPEG's marker segments ahead of the scan: FF, code, and the payload with its length.
struct JpegSegment {
    uint8_t marker;
    Bytes payload;   // without the two length bytes
};
// Splits a JPEG into its segments up to the start of scan (included) and the rest.
bool SplitJpeg(const Bytes& jpeg, std::vector<JpegSegment>& segments, Bytes& scanAndRest);
Bytes JoinJpeg(const std::vector<JpegSegment>& segments, const Bytes& scanAndRest);
