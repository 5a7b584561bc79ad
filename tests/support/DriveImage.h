// A drive image built in memory unit by unit, the raw driver over it, and the probe the
// sweep makes at a unit: what the carving and walker tests work with.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "carving/Recognition.h"
#include "carving/VirtualDriver.h"
#include "tests/support/Bytes.h"

// A drive image of 512-byte units. Units 0 and 1 (never swept by the raw driver) are there
// from the start, so the first Place() lands on unit 2.
class CDriveImage {
public:
    static constexpr uint32_t kUnitBytes = 512;

    CDriveImage() : m_bytes(2 * kUnitBytes, 0) {}

    // Appends `content` at the next unit boundary (filling up the unit before with zeros);
    // returns its first unit. What follows it in its last unit is up to the next call.
    uint32_t Place(const Bytes& content);
    // Fills up the current unit with zeros and appends `count` units of `fill`; returns
    // the first of them.
    uint32_t AddUnits(uint32_t count, uint8_t fill = 0);
    // Other data, no file: fills up the current unit with bytes of a fixed pseudo-random
    // sequence and appends `count` units of them, each drawn again while its start looks
    // like a known signature (or a frame or atom header).
    void AddNoise(uint32_t count, uint32_t seed = 1);
    // Fills up the current unit with zeros and appends `count` units of pseudo-random
    // bytes that begin with 0x55, which begins no signature; returns the first of them.
    uint32_t AddNoiseUnits(uint32_t count, uint32_t seed = 1);

    // Units so far, the last one counted whole.
    uint32_t UnitCount() const { return static_cast<uint32_t>((m_bytes.size() + kUnitBytes - 1) / kUnitBytes); }
    // The image, its last unit filled up with zeros.
    Bytes& Data();

private:
    void FillUpUnit(bool noise, uint32_t seed);
    Bytes m_bytes;
};

// How the raw driver reads the image: from memory, or through read-ahead with small blocks
// (several block borders inside even a small image), as every scan reads.
enum class ImageReading { Direct, ReadAhead };

// A raw driver over a copy of the image, with exactly the given rows selected.
std::unique_ptr<CVirtualDriver> OpenDriveImage(const Bytes& image, std::initializer_list<int> rows,
                                               ImageReading reading = ImageReading::Direct);
std::unique_ptr<CVirtualDriver> OpenDriveImageAllTypes(const Bytes& image, ImageReading reading = ImageReading::Direct);

// The carving recogniser of a driver.
CRecogniser& RecogniserOf(CLogicalDriver& driver);

// The probe at `unit`: whether a find begins there, its size and its extension text.
struct ProbeResult {
    bool found = false;
    uint32_t size = 0;
    std::string type;
};
ProbeResult Probe(CLogicalDriver& driver, uint32_t unit);
