#include "CarvingTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "platform/MemoryDevice.h"
#include "tests/TestFolders.h"
#include "platform/ReadAheadDevice.h"

uint32_t CImageBuilder::Place(const Bytes& content)
{
    PadToUnit();
    const uint32_t unit = UnitCount();
    m_bytes.insert(m_bytes.end(), content.begin(), content.end());
    PadToUnit();
    return unit;
}

uint32_t CImageBuilder::AddUnits(uint32_t count, uint8_t fill)
{
    PadToUnit();
    const uint32_t unit = UnitCount();
    m_bytes.insert(m_bytes.end(), static_cast<size_t>(count) * kUnitBytes, fill);
    return unit;
}

uint32_t CImageBuilder::AddNoiseUnits(uint32_t count, uint32_t seed)
{
    PadToUnit();
    const uint32_t first = UnitCount();
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t u = 0; u < count; ++u) {
        Bytes unit(kUnitBytes);
        for (auto& b : unit) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(state >> 24);
        }
        unit[0] = 0x55;   // no signature starts with this byte
        m_bytes.insert(m_bytes.end(), unit.begin(), unit.end());
    }
    return first;
}

void CImageBuilder::PadToUnit()
{
    const size_t rest = m_bytes.size() % kUnitBytes;
    if (rest != 0)
        m_bytes.insert(m_bytes.end(), kUnitBytes - rest, 0);
}

std::unique_ptr<CVirtualDriver> OpenImage(const Bytes& image, bool allTypes)
{
    // Through read-ahead, as every scan reads: the cursor then sees its units in place.
    // Small blocks put several block borders inside even a small image.
    auto device = std::make_shared<CReadAheadDevice>(std::make_shared<CMemoryDevice>(image), 4096, 4);
    auto driver = std::make_unique<CVirtualDriver>();
    DriveInfo info;
    info.name = "memory";
    info.driveType = DRIVE_REMOVABLE;
    info.totalSectors = static_cast<uint32_t>(image.size() / CImageBuilder::kUnitBytes);
    if (!driver->AttachPhysicalDrive(device, info) || !driver->Open(0xFF, DRIVE_REMOVABLE, "memory", true))
        throw std::runtime_error("the raw driver does not open a memory image");
    if (allTypes)
        driver->TypeSelection.SetAll(true);
    return driver;
}

Bytes ImageRange(const Bytes& image, uint32_t unit, uint32_t offset, uint32_t length)
{
    const size_t start = static_cast<size_t>(unit) * CImageBuilder::kUnitBytes + offset;
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(start),
                 image.begin() + static_cast<std::ptrdiff_t>(start + length));
}

Bytes ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::filesystem::path& PictureFixtures()
{
    // Made once per build tree. Each test runs in its own process, possibly several at
    // once: the pictures are written into a private folder that is then renamed into
    // place, and whoever loses that race throws its copy away.
    static const std::filesystem::path folder = [] {
        const std::filesystem::path target = SNAPMEND_PICTURE_FIXTURES;
        if (std::filesystem::exists(target / "done"))
            return target;
        std::filesystem::create_directories(target.parent_path());
        const std::filesystem::path scratch = MakeUniqueFolder(target.parent_path(), "picture-fixtures.");
        const std::string command = std::string("sh '") + SNAPMEND_PICTURE_FIXTURE_SCRIPT + "' '" +
                                    scratch.string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("make-picture-fixtures.sh failed (are ImageMagick and exiftool installed?)");
        std::ofstream(scratch / "done") << "ok\n";
        std::error_code error;
        std::filesystem::rename(scratch, target, error);
        if (error)
            std::filesystem::remove_all(scratch, error);
        if (!std::filesystem::exists(target / "done"))
            throw std::runtime_error("the picture fixtures did not appear");
        return target;
    }();
    return folder;
}

bool SplitJpeg(const Bytes& jpeg, std::vector<JpegSegment>& segments, Bytes& scanAndRest)
{
    segments.clear();
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return false;
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        const size_t length = (static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            return false;
        if (marker == 0xDA) {
            scanAndRest.assign(jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
            return true;
        }
        segments.push_back({marker, Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                          jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length))});
        at += 2 + length;
    }
    return false;
}

Bytes JoinJpeg(const std::vector<JpegSegment>& segments, const Bytes& scanAndRest)
{
    Bytes out = {0xFF, 0xD8};
    for (const JpegSegment& segment : segments) {
        const size_t length = segment.payload.size() + 2;
        out.insert(out.end(), {0xFF, segment.marker, static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length & 0xFF)});
        out.insert(out.end(), segment.payload.begin(), segment.payload.end());
    }
    out.insert(out.end(), scanAndRest.begin(), scanAndRest.end());
    return out;
}
