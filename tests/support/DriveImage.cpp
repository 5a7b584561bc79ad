/*
 * Builds a raw drive image by appending to one byte vector, then opens the raw driver over it and
 * probes single units. Each appending method first fills up an unfinished last unit, so its own
 * content begins on a unit boundary. Place leaves its tail unfinished, which lets the following
 * call choose zeros or noise for it. OpenDriveImage puts a memory device, with or without
 * read-ahead, under the driver and selects the file types; Probe then asks the driver's recogniser
 * about one unit.
 */
#include "tests/support/DriveImage.h"

#include <stdexcept>

#include "carving/Signature.h"
#include "platform/MemoryDevice.h"
#include "platform/ReadAheadDevice.h"

namespace {

// A fixed pseudo-random byte sequence (a 32-bit linear congruential generator).
class CNoise {
public:
    explicit CNoise(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
    uint8_t Next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly; the
        // lowest one merely alternates.
        return static_cast<uint8_t>(m_state >> 24);
    }

private:
    uint32_t m_state;
};

} // namespace

uint32_t CDriveImage::Place(const Bytes& content)
{
    FillUpUnit(false, 0);
    // The size is now a multiple of 512, so the count is the index of the next unit: 1024 bytes
    // give unit 2.
    const uint32_t unit = UnitCount();
    m_bytes.insert(m_bytes.end(), content.begin(), content.end());
    return unit;
}

uint32_t CDriveImage::AddUnits(uint32_t count, uint8_t fill)
{
    FillUpUnit(false, 0);
    const uint32_t unit = UnitCount();
    m_bytes.insert(m_bytes.end(), static_cast<size_t>(count) * kUnitBytes, fill);
    return unit;
}

void CDriveImage::AddNoise(uint32_t count, uint32_t seed)
{
    FillUpUnit(true, seed);
    CNoise bytes(seed + 7);
    for (uint32_t u = 0; u < count; ++u) {
        Bytes unit(kUnitBytes);
        // A rejected unit is drawn again from the running state, so the retry gets other bytes and
        // the image stays the same for a given seed.
        do {
            for (uint8_t& b : unit)
                b = bytes.Next();
        } while (IdentifySignature(unit.data()) != FT_NONE);
        m_bytes.insert(m_bytes.end(), unit.begin(), unit.end());
    }
}

uint32_t CDriveImage::AddNoiseUnits(uint32_t count, uint32_t seed)
{
    FillUpUnit(false, 0);
    const uint32_t first = UnitCount();
    CNoise bytes(seed);
    for (uint32_t u = 0; u < count; ++u) {
        Bytes unit(kUnitBytes);
        for (uint8_t& b : unit)
            b = bytes.Next();
        unit[0] = 0x55;
        m_bytes.insert(m_bytes.end(), unit.begin(), unit.end());
    }
    return first;
}

Bytes& CDriveImage::Data()
{
    FillUpUnit(false, 0);
    return m_bytes;
}

void CDriveImage::FillUpUnit(bool noise, uint32_t seed)
{
    CNoise bytes(seed);
    while (m_bytes.size() % kUnitBytes != 0)
        m_bytes.push_back(noise ? bytes.Next() : 0);
}

std::unique_ptr<CVirtualDriver> OpenDriveImage(const Bytes& image, std::initializer_list<int> rows, ImageReading reading)
{
    DevicePtr device = std::make_shared<CMemoryDevice>(image);
    if (reading == ImageReading::ReadAhead)
        device = std::make_shared<CReadAheadDevice>(device, 4096, 4);
    auto driver = std::make_unique<CVirtualDriver>();
    DriveInfo info;
    info.name = "memory";
    info.driveType = DRIVE_REMOVABLE;
    // The division drops a tail shorter than 512 bytes: 1300 bytes count as 2 sectors.
    info.totalSectors = static_cast<uint32_t>(image.size() / CDriveImage::kUnitBytes);
    if (!driver->AttachPhysicalDrive(device, info) || !driver->Open(DRIVE_REMOVABLE, "memory", true))
        throw std::runtime_error("the raw driver does not open a memory image");
    // Cleared first, so that only the given rows stay selected whatever the driver started with.
    driver->m_typeSelection.SetAll(false);
    for (int row : rows)
        driver->m_typeSelection.SetRow(row, true);
    return driver;
}

std::unique_ptr<CVirtualDriver> OpenDriveImageAllTypes(const Bytes& image, ImageReading reading)
{
    auto driver = OpenDriveImage(image, {}, reading);
    driver->m_typeSelection.SetAll(true);
    return driver;
}

CRecogniser& RecogniserOf(CLogicalDriver& driver)
{
    // The cast to a reference throws std::bad_cast when the driver has another kind of recogniser.
    return dynamic_cast<CRecogniser&>(*driver.m_pRecogniser);
}

ProbeResult Probe(CLogicalDriver& driver, uint32_t unit)
{
    ProbeResult result;
    FileTypeCode type = FT_NONE;
    result.found = RecogniserOf(driver).RecogniseAtUnit(unit, type, result.size);
    result.type = ExtensionText(type);
    return result;
}
