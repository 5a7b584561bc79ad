// The Windows device over disk image files (Wine has no raw disks to offer): opened
// without write access, readable at any offset, UTF-8 names, and a file that shrinks
// under the scan.
#include <gtest/gtest.h>

#include <fstream>

#include <windows.h>

#include "platform/Device.h"
#include "platform/PathText.h"
#include "tests/TestFolders.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class Win32DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = MakeUniqueFolder(fs::temp_directory_path(), "snapmend-device-"); }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
    fs::path m_folder;
};

// Another program holds the image and lets others only read it (sharing read, not
// write): an open that asked for write access would be refused. The device opens it.
TEST_F(Win32DeviceTest, OpensAnImageThatOthersLetOnlyBeRead)
{
    const fs::path image = m_folder / "card.img";
    WriteBytes(image, Pattern(8192));
    HANDLE holder = CreateFileW(image.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE) << GetLastError();
    HANDLE writer = CreateFileW(image.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "the holder's sharing did not keep a writer out";
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);

    std::string error;
    DevicePtr device = OpenDeviceReadOnly(image, &error);
    CloseHandle(holder);
    ASSERT_TRUE(device) << error;
    EXPECT_EQ(device->Size(), 8192u);
    EXPECT_EQ(device->SectorSize(), 512u);
}

// Others may go on writing an image while it is scanned (sharing read and write), and
// the device reads what is there now.
TEST_F(Win32DeviceTest, OthersMayWriteWhileItIsOpen)
{
    const fs::path image = m_folder / "card.img";
    WriteBytes(image, std::vector<uint8_t>(4096, 0));
    DevicePtr device = OpenDeviceReadOnly(image);
    ASSERT_TRUE(device);
    HANDLE writer = CreateFileW(image.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer, "\xFF\xD8\xFF", 3, &written, nullptr));
    CloseHandle(writer);
    uint8_t head[3] = {};
    ASSERT_TRUE(device->ReadAt(0, head, 3));
    EXPECT_EQ(head[1], 0xD8);
}

TEST_F(Win32DeviceTest, ReadsAnyRangeAndFailsPastTheEnd)
{
    const std::vector<uint8_t> bytes = Pattern(100000);
    WriteBytes(m_folder / "card.img", bytes);
    DevicePtr device = OpenDeviceReadOnly(m_folder / "card.img");
    ASSERT_TRUE(device);
    for (const auto& [offset, count] : {std::pair<uint64_t, size_t>{0, 1}, {511, 2}, {1000, 5000}, {99999, 1},
                                        {4096, 65536}, {100000 - 4096, 4096}}) {
        std::vector<uint8_t> buffer(count + 1);
        ASSERT_TRUE(device->ReadAt(offset, buffer.data() + 1, count)) << offset;
        EXPECT_TRUE(std::equal(buffer.begin() + 1, buffer.end(), bytes.begin() + static_cast<ptrdiff_t>(offset)))
            << offset;
    }
    std::vector<uint8_t> buffer(4096);
    EXPECT_FALSE(device->ReadAt(100000 - 100, buffer.data(), 200));
    EXPECT_FALSE(device->ReadAt(uint64_t(1) << 40, buffer.data(), 10));
    EXPECT_FALSE(device->ReadAt(UINT64_MAX - 5, buffer.data(), 10));
    EXPECT_TRUE(device->Present());   // reading past the end is no sign of a lost device
}

TEST_F(Win32DeviceTest, AnImageCutShortUnderTheScanIsGone)
{
    const fs::path image = m_folder / "card.img";
    WriteBytes(image, Pattern(64 * 1024));
    DevicePtr device = OpenDeviceReadOnly(image);
    ASSERT_TRUE(device);
    fs::resize_file(image, 8192);
    std::vector<uint8_t> buffer(4096);
    EXPECT_TRUE(device->ReadAt(0, buffer.data(), buffer.size()));
    EXPECT_FALSE(device->ReadAt(32 * 1024, buffer.data(), buffer.size()));
    EXPECT_FALSE(device->Present());
}

// Names are UTF-8 inside the program and UTF-16 at the system.
TEST_F(Win32DeviceTest, NamesOutsideTheAnsiCodePage)
{
    const std::string name = "Karte \xC3\xA9\xC3\xA8 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xB7.img";   // é è 日本 📷
    const fs::path image = m_folder / Utf8Path(name);
    WriteBytes(image, Pattern(2048));
    ASSERT_TRUE(fs::exists(m_folder / fs::path(L"Karte \u00e9\u00e8 \u65e5\u672c \U0001F4F7.img")));
    std::string error;
    DevicePtr device = OpenDeviceReadOnly(Utf8Path(PathUtf8(m_folder) + "\\" + name), &error);
    ASSERT_TRUE(device) << error;
    EXPECT_EQ(device->Size(), 2048u);
    EXPECT_EQ(device->Path(), PathUtf8(m_folder) + "\\" + name);
}

TEST_F(Win32DeviceTest, OneLineReasons)
{
    std::string error;
    EXPECT_FALSE(OpenDeviceReadOnly(m_folder / "missing.img", &error));
    EXPECT_EQ(error, "no such file or device");
    EXPECT_FALSE(OpenDeviceReadOnly(m_folder, &error));
    EXPECT_EQ(error, "is a folder, not a device or disk image");
    EXPECT_FALSE(OpenDeviceReadOnly(fs::path(L"\\\\.\\PhysicalDrive127"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

} // namespace
