// Damaged files: real files with bytes changed at random places of their structures
// (the header and the end, where ImageMagick puts the TIFF directory and ffmpeg the
// movie atom). Whatever the bytes, a probe must end, read nothing outside the volume
// (the sanitizer build checks), and report a size inside the limits.
#include <gtest/gtest.h>

#include "WalkerTestSupport.h"
#include "carving/Walkers.h"
#include "platform/MemoryDevice.h"

namespace {

class CDamage {
public:
    explicit CDamage(uint32_t seed) : m_state(seed) {}
    uint32_t Next(uint32_t bound)
    {
        m_state = m_state * 1103515245u + 12345u;
        return (m_state >> 8) % bound;
    }

private:
    uint32_t m_state;
};

class DamagedFile : public testing::TestWithParam<const char*> {};

TEST_P(DamagedFile, ProbeEndsWithASaneResult)
{
    const Bytes original = MediaFixture(GetParam());
    CDriveImage image;
    const uint32_t unit = image.Place(original);
    image.AddNoise(8);
    const size_t start = static_cast<size_t>(unit) * CDriveImage::kUnitBytes;

    auto device = std::make_shared<CMemoryDevice>(image.Data());
    CVirtualDriver driver;
    DriveInfo info;
    info.totalSectors = static_cast<uint32_t>(image.Data().size() / CDriveImage::kUnitBytes);
    ASSERT_TRUE(driver.AttachPhysicalDrive(device, info));
    ASSERT_TRUE(driver.Open(DRIVE_REMOVABLE, "memory", true));
    driver.m_typeSelection.SetAll(true);

    const size_t head = std::min<size_t>(original.size(), 512);
    const size_t tail = std::min<size_t>(original.size(), 1024);
    CDamage damage(static_cast<uint32_t>(original.size()));
    Bytes& bytes = device->Bytes();
    for (int round = 0; round < 300; ++round) {
        std::vector<std::pair<size_t, uint8_t>> changed;
        const uint32_t changes = 1 + damage.Next(4);
        for (uint32_t i = 0; i < changes; ++i) {
            const size_t at = damage.Next(2) == 0 ? damage.Next(static_cast<uint32_t>(head))
                                                  : original.size() - 1 - damage.Next(static_cast<uint32_t>(tail));
            // Extreme values break counts and offsets more often than random ones do.
            static constexpr uint8_t kValues[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0x20};
            const uint8_t value = damage.Next(2) == 0 ? kValues[damage.Next(6)] : static_cast<uint8_t>(damage.Next(256));
            changed.emplace_back(at, bytes[start + at]);
            bytes[start + at] = value;
        }
        const ProbeResult r = Probe(driver, unit);
        if (r.found) {
            EXPECT_GT(r.size, 0u);
            EXPECT_LT(r.size, MAX_FIND_SIZE);
        }
        for (auto it = changed.rbegin(); it != changed.rend(); ++it)
            bytes[start + it->first] = it->second;
    }
    // Undamaged again: measured exactly.
    const ProbeResult r = Probe(driver, unit);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, original.size());
}

INSTANTIATE_TEST_SUITE_P(RealFiles, DamagedFile,
                         testing::Values("strips-le.tif", "strips-be.tif", "canon.tif", "multipage-be.tif",
                                         "truecolor.pcx", "palette256.pcx", "movie.mp4", "faststart.mp4",
                                         "movie.mov", "movie.avi", "tone.wav", "id3v2.mp3", "vbr-both-tags.mp3"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
