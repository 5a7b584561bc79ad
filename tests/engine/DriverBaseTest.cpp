// The driver base: capacity and file-system texts, the found-file buffer, the read layer.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carving/VirtualDriver.h"
#include "engine/Driver.h"
#include "platform/MemoryDevice.h"
#include "TestSupport.h"

namespace {

struct CapacityCase {
    uint32_t units;
    uint32_t unitBytes;
    const char* text;
};

class CapacityTextTest : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(CapacityTextTest, WritesMegabytesUpToOneGibibyte)
{
    CLogicalDriver driver;
    driver.m_nUnitCount = GetParam().units;
    driver.m_nUnitBytes = GetParam().unitBytes;
    EXPECT_EQ(driver.GetCapacityText(), GetParam().text);
}

// Megabytes are cut, not rounded: 60000 * 16384 bytes is 937.5 MB and shows 937. Exactly 1 GiB
// (262144 * 4096) still reads 1024 MB, and one more unit switches to gigabytes with one decimal.
// The largest count gives 512 bytes less than 2048 GB, which rounds to 2048.0.
INSTANTIATE_TEST_SUITE_P(Table, CapacityTextTest,
                         ::testing::Values(CapacityCase{512000, 32768, "15.6 GB"}, CapacityCase{60000, 16384, "937 MB"},
                                           CapacityCase{262144, 4096, "1024 MB"}, CapacityCase{262145, 4096, "1.0 GB"},
                                           CapacityCase{0, 512, "0 MB"}, CapacityCase{100, 512, "0 MB"},
                                           CapacityCase{0xFFFFFFFF, 512, "2048.0 GB"}));

TEST(FileSystemName, ByKind)
{
    // 9 stands for a kind outside the table, which must give the fallback name.
    const std::pair<uint32_t, const char*> table[] = {{FS_FAT12, "FAT12"}, {FS_FAT16, "FAT16"}, {FS_FAT32, "FAT32"},
                                                      {FS_NTFS, "NTFS"}, {FS_VIRTUAL, "VIRTUAL FS"}, {FS_EXFAT, "exFAT"}, {9, "UNKNOWN FS"}};
    CLogicalDriver driver;
    for (const auto& [kind, name] : table) {
        driver.m_nFsKind = kind;
        EXPECT_EQ(driver.GetFileSystemName(), name);
    }
}

// LC_NUMERIC of a German locale (a decimal comma) while the object lives. Linux builds the
// locale into a private folder with localedef; Windows has it built in.
class CGermanNumbers {
public:
    // A null locale argument only asks for the current setting. The answer is copied into a string
    // because a later setlocale call may overwrite the C library's storage.
    CGermanNumbers()
        : m_strSavedLocale(std::setlocale(LC_NUMERIC, nullptr))
    {
#ifdef _WIN32
        m_bActive = std::setlocale(LC_NUMERIC, "German_Germany.1252") != nullptr;
#else
        const std::string build = "localedef -i de_DE -f UTF-8 '" + (m_locales.Path() / "de_DE.UTF-8").string() +
                                  "' >/dev/null 2>&1";
        // On this early return both flags stay false, so the destructor leaves LOCPATH alone and
        // puts back just the numeric locale.
        if (std::system(build.c_str()) != 0)
            return;
        m_bBuilt = true;
        // The old value is copied before LOCPATH is replaced, since the pointer from getenv may
        // not survive the change. m_bHadPath tells a variable that was unset from one that was set
        // but empty.
        const char* oldPath = std::getenv("LOCPATH");
        m_bHadPath = oldPath != nullptr;
        m_strSavedPath = oldPath ? oldPath : "";
        // This must come before setlocale, which looks in LOCPATH for the freshly built locale.
        SetTestEnvironment("LOCPATH", m_locales.Path().string().c_str());
        m_bActive = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
#endif
    }
    // The body runs before the members are destroyed, so the locale and LOCPATH are switched back
    // while the folder in m_locales still exists.
    ~CGermanNumbers()
    {
        std::setlocale(LC_NUMERIC, m_strSavedLocale.c_str());
        if (m_bBuilt)
            SetTestEnvironment("LOCPATH", m_bHadPath ? m_strSavedPath.c_str() : nullptr);
    }
    // Whether the locale could be built at all (Linux: localedef and the locale sources).
    bool Available() const
    {
#ifdef _WIN32
        return true;
#else
        return m_bBuilt;
#endif
    }
    // Kept apart from Available() so that a missing locale skips the test, while one that was
    // built but cannot be selected fails it.
    bool Active() const { return m_bActive; }

private:
    std::string m_strSavedLocale;
    bool m_bActive = false;
    bool m_bBuilt = false;
    bool m_bHadPath = false;
    std::string m_strSavedPath;
    CTempFolder m_locales;
};

// A desktop program runs with the user's locale (Qt sets it at start-up); a German one
// writes numbers with a decimal comma. The capacity keeps its point whatever the locale.
TEST(CapacityText, KeepsItsDecimalPointUnderALocaleWithADecimalComma)
{
    // The results are carried out of the inner block, so the old locale is back before they are
    // checked. Leaving through GTEST_SKIP runs the destructor too.
    std::string text;
    char sample[16];
    bool german = false;
    {
        CGermanNumbers locale;
        if (!locale.Available())
            GTEST_SKIP() << "localedef or the locale sources (Debian package locales) are missing";
        german = locale.Active();
        CLogicalDriver driver;
        driver.m_nUnitCount = 512000;
        driver.m_nUnitBytes = 32768;
        text = driver.GetCapacityText();
        // A control sample: it proves that plain printf formatting really writes a comma here.
        // Without it the capacity check could pass simply because the locale had no effect.
        std::snprintf(sample, sizeof sample, "%.1f", 1.5);
    }
    ASSERT_TRUE(german);
    ASSERT_STREQ(sample, "1,5") << "the locale does not use a decimal comma";
    EXPECT_EQ(text, "15.6 GB");
}

TEST(FoundBuffer, StartsWithEightMebibytesAndOnlyGrows)
{
    CLogicalDriver driver;
    EXPECT_EQ(driver.m_nFoundBufferSize, 8u << 20);
    const uint8_t* first = driver.m_pFoundBuffer.get();
    ASSERT_NE(first, nullptr);
    // 5 MiB fits in the 8 MiB already held, so the same memory must stay in place.
    EXPECT_TRUE(driver.EnsureFoundBuffer(5u << 20));
    EXPECT_EQ(driver.m_pFoundBuffer.get(), first);
    EXPECT_TRUE(driver.EnsureFoundBuffer(20u << 20));
    EXPECT_EQ(driver.m_nFoundBufferSize, 20u << 20);
    // A smaller request after growth succeeds without shrinking the buffer: the size stays at 20
    // MiB.
    EXPECT_TRUE(driver.EnsureFoundBuffer(1u << 20));
    EXPECT_EQ(driver.m_nFoundBufferSize, 20u << 20);
}

TEST(FoundBuffer, FailedGrowthLeavesNoBufferAndALaterCallRetries)
{
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer ends the process on an impossible allocation unless told otherwise.
    const char* options = std::getenv("ASAN_OPTIONS");
    if (!options || !std::strstr(options, "allocator_may_return_null=1"))
        GTEST_SKIP() << "needs ASAN_OPTIONS=allocator_may_return_null=1";
#endif
    CLogicalDriver driver;
    // 2^62 bytes cannot be allocated. The old 8 MiB buffer is gone afterwards as well, and pointer
    // and size must agree on that, so that nobody trusts a stale size.
    EXPECT_FALSE(driver.EnsureFoundBuffer(uint64_t(1) << 62));
    EXPECT_EQ(driver.m_nFoundBufferSize, 0u);
    EXPECT_EQ(driver.m_pFoundBuffer, nullptr);
    EXPECT_TRUE(driver.EnsureFoundBuffer(4096));
    // The retry allocates just what was asked for and does not return to the 8 MiB starting size.
    EXPECT_EQ(driver.m_nFoundBufferSize, 4096u);
}

// Gives back a driver that is attached but not yet open, so that each test can check Open()
// itself. The sector count comes from the caller and is not taken from the device.
std::unique_ptr<CVirtualDriver> RawDriverOver(DevicePtr device, uint32_t sectors)
{
    auto driver = std::make_unique<CVirtualDriver>();
    DriveInfo info;
    info.name = "Stick";
    info.driveType = DRIVE_REMOVABLE;
    info.totalSectors = sectors;
    driver->AttachPhysicalDrive(std::move(device), info);
    return driver;
}

TEST(RawDriver, AttachSetsGeometryAndRange)
{
    auto device = std::make_shared<CMemoryDevice>(RandomBytes(100 * 512), 512, "/dev/sdq");
    auto driver = RawDriverOver(device, 100);
    ASSERT_TRUE(driver->Open(DRIVE_REMOVABLE, "Stick", true));
    EXPECT_EQ(driver->m_nUnitBytes, 512u);
    EXPECT_EQ(driver->m_nUnitCount, 100u);
    // The sweep range includes both ends: of 100 units, numbered from 0, it covers 2 to 99.
    EXPECT_EQ(driver->m_nFirstUnit, 2u);
    EXPECT_EQ(driver->m_nLastUnit, 99u);
    EXPECT_EQ(driver->GetFileSystemName(), "VIRTUAL FS");
    EXPECT_TRUE(driver->m_bRawDevice);
    EXPECT_EQ(driver->m_strDevicePath, "/dev/sdq");
    EXPECT_EQ(driver->m_unitBuffer.size(), 512u);
}

TEST(RawDriver, AnEmptyDriveDoesNotOpen)
{
    auto driver = RawDriverOver(std::make_shared<CMemoryDevice>(std::vector<uint8_t>{}), 0);
    EXPECT_FALSE(driver->Open(DRIVE_REMOVABLE, "Empty reader", true));
    // With no units, count - 1 would wrap to 0xFFFFFFFF; the last unit must stay 0.
    EXPECT_EQ(driver->m_nLastUnit, 0u);
}

TEST(ReadLayer, UnitsOutsideTheSweepRangeAreNotRead)
{
    auto bytes = RandomBytes(16 * 512);
    // The wrapper counts the reads that reach the device. The test keeps its own pointer to it
    // because the driver takes over the one it is given.
    auto counting = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(bytes));
    auto driver = RawDriverOver(counting, 16);
    ASSERT_TRUE(driver->Open(DRIVE_FIXED, "x", true));
    // With 16 sectors the range is 2 to 15, so 1 and 16 are its nearest outside neighbours. The
    // count of 0 shows they are refused before the device is touched.
    EXPECT_FALSE(driver->ReadUnitToBuffer(1));
    EXPECT_FALSE(driver->ReadUnitToBuffer(16));
    EXPECT_EQ(counting->ReadCount(), 0u);
    ASSERT_TRUE(driver->ReadUnitToBuffer(15));
    EXPECT_TRUE(std::equal(driver->m_unitBuffer.begin(), driver->m_unitBuffer.end(), bytes.begin() + 15 * 512));
    EXPECT_EQ(counting->ReadCount(), 1u);
}

TEST(ReadLayer, ReadSectorsAddsThePartitionOffsetOnlyForAttachedDevices)
{
    auto bytes = RandomBytes(16 * 512);
    CLogicalDriver driver;
    driver.m_hDevice = std::make_shared<CMemoryDevice>(bytes);
    driver.m_nSectorOffset = 4;
    std::vector<uint8_t> buffer(1024);
    // m_bRawDevice is not set yet, so the offset of 4 is ignored and sector 1 starts at byte 512.
    ASSERT_TRUE(driver.ReadSectors(1, buffer.data(), 512, 2));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin() + 512));
    // From here the offset counts: sector 1 becomes 1 + 4 = 5, which starts at byte 2560.
    driver.m_bRawDevice = true;
    ASSERT_TRUE(driver.ReadSectors(1, buffer.data(), 512, 2));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin() + 5 * 512));
    EXPECT_FALSE(driver.ReadSectors(15, buffer.data(), 512, 2));   // past the end
    // Sector 0 is within the device, so it is the null buffer alone that makes this call fail.
    EXPECT_FALSE(driver.ReadSectors(0, nullptr, 512, 1));
}

TEST(ReadLayer, CheckVolumeTakesTheDeviceSectorSize)
{
    CLogicalDriver driver;
    // Without a device there is no sector size to take, so the check fails.
    EXPECT_FALSE(driver.CheckVolume());
    driver.m_hDevice = std::make_shared<CMemoryDevice>(std::vector<uint8_t>(8192), 4096);
    EXPECT_TRUE(driver.CheckVolume());
    EXPECT_EQ(driver.m_nBytesPerSector, 4096u);
}

} // namespace
