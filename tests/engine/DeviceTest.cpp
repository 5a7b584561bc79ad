// The read-only device over image files, on every system (LinuxDeviceTest.cpp has the
// real block devices).
#include <gtest/gtest.h>

#include <fstream>

#include "sources/Source.h"
#include "platform/Device.h"
#include "platform/PathText.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The stream is closed when it leaves scope, so the whole image is on disk before a test opens it.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ImageFile, ReportsItsLengthAnd512ByteSectors)
{
    CTempFolder folder;
    // 5000 is no multiple of 512, so Size() must report bytes and not round to whole sectors.
    const auto bytes = RandomBytes(5000);
    WriteFile(folder.Path() / "card.img", bytes);
    std::string error;
    DevicePtr device = OpenDeviceReadOnly(folder.Path() / "card.img", &error);
    ASSERT_TRUE(device) << error;
    EXPECT_EQ(device->Size(), 5000u);
    EXPECT_EQ(device->SectorSize(), 512u);
    EXPECT_EQ(device->Path(), PathUtf8(folder.Path() / "card.img"));

    std::vector<uint8_t> buffer(1000);
    ASSERT_TRUE(device->ReadAt(4000, buffer.data(), 1000));   // ends exactly at the end
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin() + 4000));
    EXPECT_FALSE(device->ReadAt(4001, buffer.data(), 1000));  // one byte short
    EXPECT_FALSE(device->ReadAt(1ull << 62, buffer.data(), 10));
    // UINT64_MAX + 10 wraps to 9, so a range check that simply adds offset and length would take
    // this read for one inside the file.
    EXPECT_FALSE(device->ReadAt(UINT64_MAX, buffer.data(), 10));
}

TEST(ImageFile, AnImageCutShortUnderTheScanIsGoneButReadingPastItsEndIsNot)
{
    CTempFolder folder;
    const auto path = folder.Path() / "card.img";
    WriteFile(path, RandomBytes(64 * 1024));
    DevicePtr device = OpenDeviceReadOnly(path);
    ASSERT_TRUE(device);
    std::vector<uint8_t> buffer(4096);
    // 62 KiB + 4 KiB ends 2 KiB beyond the 64 KiB image. The read fails, yet the file still has
    // its full length, so the device stays present.
    EXPECT_FALSE(device->ReadAt(62 * 1024, buffer.data(), buffer.size()));   // past the end
    EXPECT_TRUE(device->Present());
    fs::resize_file(path, 8192);
    EXPECT_TRUE(device->ReadAt(0, buffer.data(), buffer.size()));
    // 32 KiB lay inside the image when it was opened but lies past the new 8 KiB end. This failed
    // read, unlike the one above, must turn Present() false.
    EXPECT_FALSE(device->ReadAt(32 * 1024, buffer.data(), buffer.size()));
    EXPECT_FALSE(device->Present());
}

struct OpenFailureCase {
    const char* name;
    const char* path;
    const char* error;
};

class OpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailureTest, GivesAOneLineReason)
{
    std::string error;
    // A failed open gives an empty DevicePtr, which converts to false, and the reason arrives
    // through the string.
    EXPECT_FALSE(OpenDeviceReadOnly(GetParam().path, &error));
    EXPECT_EQ(error, GetParam().error);
}

// The lambda turns each case name into the test's suffix, so names must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Table, OpenFailureTest,
                         ::testing::Values(OpenFailureCase{"Missing", "/nonexistent/card.img", "no such file or device"},
                                           OpenFailureCase{"Folder", "/", "is a folder, not a device or disk image"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
