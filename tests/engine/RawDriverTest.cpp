// The raw driver: carving real pictures out of a drive image, and copying a find's
// content sector by sector with its progress messages, short reads and stop requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "carving/VirtualDriver.h"
#include "platform/MemoryDevice.h"
#include "platform/OutputFile.h"
#include "platform/StopEvent.h"
#include "TestSupport.h"

namespace {

// Opens a raw driver over the device as a removable drive. A failed open is recorded as a test
// failure, but the driver is returned all the same.
std::unique_ptr<CVirtualDriver> OpenRaw(DevicePtr device)
{
    auto driver = std::make_unique<CVirtualDriver>();
    DriveInfo info;
    info.name = "Card";
    info.driveType = DRIVE_REMOVABLE;
    // Counts whole sectors only; a last part of a sector is left out. The size must be read before
    // the device is moved away in the next statement.
    info.totalSectors = static_cast<uint32_t>(device->Size() / 512);
    driver->AttachPhysicalDrive(std::move(device), info);
    EXPECT_TRUE(driver->Open(DRIVE_REMOVABLE, info.name, true));
    return driver;
}

// Builds a find by hand under the lost files folder, as if a sweep had made it, so a test can
// choose its start and size freely, even past the end of the drive. The returned pointer is for
// looking at the find; the tests do not delete it.
CVirtualFile* AddFind(CVirtualDriver& driver, uint64_t startUnit, uint64_t size)
{
    auto* file = new CVirtualFile;
    file->m_pDriver = &driver;
    file->m_pParent = driver.m_pLostFiles;
    // The number comes from the children already there, so the name must be made before
    // AppendChild: the first find is IMAGE_1.JPG.
    file->m_strName = "IMAGE_" + std::to_string(driver.m_pLostFiles->ChildCount() + 1) + ".JPG";
    file->m_nSize = size;
    file->m_extents = {driver.UnitRunExtent(static_cast<uint32_t>(startUnit), size)};
    driver.m_pLostFiles->AppendChild(file);
    return file;
}

// Copies a file's content into memory and returns just the bytes written. The 1 MiB block is
// larger than any content used with it here. result is written without a check and must not be
// null.
std::vector<uint8_t> ReadAll(CFSFile& file, ISaveObserver* sink, bool* result)
{
    std::vector<uint8_t> block(1 << 20);
    CMemFile out(block.data(), block.size());
    *result = file.ReadContent(out, sink);
    // CMemFile writes into the block's own storage, so the block may be cut only once the copy is
    // over.
    block.resize(out.Length());
    return block;
}

class RawContentTest : public ::testing::Test {
protected:
    // The drive has 64 sectors, units 0 to 63, of random bytes, so that a sector copied from the
    // wrong place shows. The failing device is kept in m_device as well, which lets a test add bad
    // ranges after the driver is open.
    void SetUp() override
    {
        m_bytes = RandomBytes(64 * 512);
        m_device = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(m_bytes));
        m_driver = OpenRaw(m_device);
    }
    // The stop event is global: one left signalled would stop copies in the tests that follow.
    void TearDown() override { g_hStopEvent.Reset(); }

    // The bytes a correct copy holds. Nothing is checked here: unit * 512 + size must stay within
    // the 32768 bytes of the drive.
    std::vector<uint8_t> Expected(uint64_t unit, uint64_t size) const
    {
        return {m_bytes.begin() + unit * 512, m_bytes.begin() + unit * 512 + size};
    }

    std::vector<uint8_t> m_bytes;
    std::shared_ptr<CFailingRangeDevice> m_device;
    std::unique_ptr<CVirtualDriver> m_driver;
};

TEST_F(RawContentTest, CopiesSectorBySectorAndReportsAfterEachOne)
{
    CVirtualFile* file = AddFind(*m_driver, 5, 1300);
    CRecordingObserver sink;
    bool result = false;
    EXPECT_EQ(ReadAll(*file, &sink, &result), Expected(5, 1300));
    EXPECT_TRUE(result);   // read to its end, not stopped
    // 1300 bytes are two full sectors and 276 bytes. One message comes before the first sector,
    // and the last gives the true size, not 1536.
    const std::vector<std::pair<uint64_t, uint64_t>> expected = {{0, 1300}, {512, 1300}, {1024, 1300}, {1300, 1300}};
    EXPECT_EQ(sink.m_fileProgress, expected);
}

TEST_F(RawContentTest, ContentSizesAroundSectorBoundaries)
{
    // One byte below, at and above a boundary; 4097 is eight sectors and a single byte. The finds
    // overlap on the drive, which does no harm as each is read by itself.
    for (uint64_t size : {1ull, 511ull, 512ull, 513ull, 1024ull, 4097ull}) {
        CVirtualFile* file = AddFind(*m_driver, 7, size);
        bool result = false;
        EXPECT_EQ(ReadAll(*file, nullptr, &result), Expected(7, size)) << size;
        EXPECT_TRUE(result);
    }
}

// A failing sector becomes zeros in a copy of full size, and the find counts it.
TEST_F(RawContentTest, AnUnreadableSectorIsCopiedAsZerosAndCounted)
{
    // A single bad byte in sector 6, the second sector of a find that starts at 5. The whole
    // sector is lost by it: bytes 512 to 1023 of the copy become zeros.
    m_device->FailRange(6 * 512 + 100, 1);
    CVirtualFile* file = AddFind(*m_driver, 5, 1300);
    CRecordingObserver sink;
    bool result = false;
    std::vector<uint8_t> expected = Expected(5, 1300);
    std::fill(expected.begin() + 512, expected.begin() + 1024, 0);
    EXPECT_EQ(ReadAll(*file, &sink, &result), expected);
    EXPECT_TRUE(result);
    EXPECT_EQ(sink.FilePositions().back(), 1300u);
    EXPECT_EQ(file->UnreadableBytes(), 512u);
}

TEST_F(RawContentTest, AFindRunningPastTheEndOfTheDriveIsCutThere)
{
    CVirtualFile* file = AddFind(*m_driver, 62, 5000);
    bool result = false;
    // Only sectors 62 and 63 are left, so 1024 of the 5000 bytes can be read. Reaching the end of
    // the drive is no stop, and the result stays true.
    EXPECT_EQ(ReadAll(*file, nullptr, &result), Expected(62, 1024));
    EXPECT_TRUE(result);
}

TEST_F(RawContentTest, AStopDuringTheCopyReturnsFalseAndKeepsWhatWasWritten)
{
    g_hStopEvent.Reset(std::make_shared<CStopEvent>());
    CVirtualFile* file = AddFind(*m_driver, 5, 3000);
    CRecordingObserver sink;
    // The signal is raised from inside the message sent after the second sector. The copy sees it
    // before writing a third, so exactly 1024 bytes remain and no later message follows.
    sink.m_onFileProgress = [](uint64_t done) {
        if (done == 1024)
            g_hStopEvent.Signal();
    };
    // Starts as true so that the false expected below can only come from the call.
    bool result = true;
    EXPECT_EQ(ReadAll(*file, &sink, &result), Expected(5, 1024));
    EXPECT_FALSE(result);   // stopped
    EXPECT_EQ(sink.FilePositions().back(), 1024u);
}

TEST_F(RawContentTest, AStopBeforeTheStartWritesAndSendsNothing)
{
    g_hStopEvent.Reset(std::make_shared<CStopEvent>());
    g_hStopEvent.Signal();
    CVirtualFile* file = AddFind(*m_driver, 5, 3000);
    CRecordingObserver sink;
    bool result = true;
    EXPECT_TRUE(ReadAll(*file, &sink, &result).empty());
    EXPECT_FALSE(result);
    // Not even the opening message with position 0 is sent.
    EXPECT_TRUE(sink.m_fileProgress.empty());
}

TEST_F(RawContentTest, WithoutAnObserverTheStopSignalIsNotPolled)
{
    g_hStopEvent.Reset(std::make_shared<CStopEvent>());
    g_hStopEvent.Signal();
    CVirtualFile* file = AddFind(*m_driver, 5, 3000);
    bool result = false;
    // The event is already signalled, yet the copy runs to its end: a caller that passes no
    // observer cannot be stopped this way.
    EXPECT_EQ(ReadAll(*file, nullptr, &result), Expected(5, 3000));
    EXPECT_TRUE(result);
}

TEST_F(RawContentTest, AFileWithoutADriverReadsNothing)
{
    CVirtualFile loose;
    loose.m_nSize = 100;
    bool result = false;
    EXPECT_TRUE(ReadAll(loose, nullptr, &result).empty());
    // Nothing was read, but nothing stopped the copy either, so the result is true.
    EXPECT_TRUE(result);
}

TEST_F(RawContentTest, APageThatReadsContentWhileHandlingProgressDoesNotDeadlock)
{
    // The page handles each progress message on its own thread and may preview another
    // find of the same driver meanwhile; the copy must not hold the driver while it waits.
    CVirtualFile* saved = AddFind(*m_driver, 5, 1300);
    CVirtualFile* previewed = AddFind(*m_driver, 20, 700);
    CRecordingObserver page;
    std::vector<uint8_t> preview;
    page.m_onFileProgress = [&](uint64_t done) {
        // Acts on one message only, so the preview is read once, in the middle of the other copy.
        if (done != 512)
            return;
        std::thread ui([&] {
            bool ok = false;
            preview = ReadAll(*previewed, nullptr, &ok);
        });
        // The join keeps the copy waiting inside its progress message. If it held a lock that the
        // preview needs, the test would hang here.
        ui.join();
    };
    bool result = false;
    EXPECT_EQ(ReadAll(*saved, &page, &result), Expected(5, 1300));
    EXPECT_TRUE(result);
    EXPECT_EQ(preview, Expected(20, 700));
}

// A content in pieces: extents are read one after another, a hole gives zeros, and the
// size cuts the last piece.
TEST_F(RawContentTest, ExtentsAreReadInOrderAndHolesReadAsZeros)
{
    CVirtualFile* file = AddFind(*m_driver, 0, 0);
    // The empty hole in front must be passed over without output, and the first extent with data
    // starts 7 bytes into a sector, so reads cannot rely on aligned offsets.
    file->m_extents = {ByteExtent{.offset = 0, .length = 0, .isHole = true}, ByteExtent{30 * 512 + 7, 600},
                       ByteExtent{.offset = 0, .length = 1000, .isHole = true}, ByteExtent{3 * 512, 2000}};
    // The last extent offers 2000 bytes, but the size leaves only 700 of them: 600 + 1000 + 700 =
    // 2300.
    file->m_nSize = 600 + 1000 + 700;
    std::vector<uint8_t> expected(m_bytes.begin() + 30 * 512 + 7, m_bytes.begin() + 30 * 512 + 607);
    expected.resize(expected.size() + 1000, 0);
    expected.insert(expected.end(), m_bytes.begin() + 3 * 512, m_bytes.begin() + 3 * 512 + 700);
    CRecordingObserver sink;
    bool result = false;
    EXPECT_EQ(ReadAll(*file, &sink, &result), expected);
    EXPECT_TRUE(result);
    // The offset is that of the first extent with data, not of the hole before it: 30 * 512 + 7 =
    // 15367. The unit is that offset divided by 512 and rounded down, 30.
    EXPECT_EQ(file->GetContentOffset(), 30u * 512 + 7);
    EXPECT_EQ(file->GetFirstUnit(), 30u);
    ASSERT_FALSE(sink.m_fileProgress.empty());
    EXPECT_EQ(sink.FilePositions().back(), 2300u);
}

TEST_F(RawContentTest, ContentOffsetIsTheStartSectorInBytes)
{
    CVirtualFile* file = AddFind(*m_driver, 9, 10);
    EXPECT_EQ(file->GetContentOffset(), 9u * 512);
    EXPECT_EQ(file->GetFirstUnit(), 9u);
}

#ifndef _WIN32
// ImageMagick runs at test time: these run where it does (the Windows build's tests run
// under Wine, with no programs of the build machine to call).

// Real pictures made by ImageMagick, written contiguously into a drive image.
std::vector<uint8_t> MakePicture(const std::string& format, const std::string& size)
{
    // The folder lives until the function returns, by which time the picture has been read into
    // the result. The fixed seed makes the random plasma repeatable. A failed convert gives an
    // empty vector, which callers must check for.
    CTempFolder folder;
    const auto path = folder.Path() / ("picture." + format);
    const std::string command = "convert -seed 3 -size " + size + " plasma:fractal " + path.string() + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RawCarve, FindsRealJpegsNumbersThemAndDeliversTheirBytes)
{
    const std::vector<uint8_t> first = MakePicture("jpg", "120x80");
    const std::vector<uint8_t> second = MakePicture("jpg", "64x64");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());

    // The second picture reaches into the last sector of the drive.
    const uint64_t secondStart = 300;
    // Adding 511 rounds up to whole sectors: 1300 bytes would take 1811 / 512 = 3.
    const uint64_t sectors = secondStart + (second.size() + 511) / 512;
    std::vector<uint8_t> image(sectors * 512, 0);
    // The first picture starts at sector 10 and must end before sector 300, or the second would
    // overwrite its tail.
    std::copy(first.begin(), first.end(), image.begin() + 10 * 512);
    std::copy(second.begin(), second.end(), image.begin() + secondStart * 512);

    auto driver = OpenRaw(std::make_shared<CMemoryDevice>(image));
    CRecordingObserver sink;
    std::vector<std::vector<uint8_t>> delivered;
    sink.m_onFound = [&](CFSFile* file) {
        // Each find is read while the sweep is still running. The 512 spare bytes let a copy that
        // runs too long show up as a longer result instead of being cut by the buffer.
        std::vector<uint8_t> block(file->m_nSize + 512);
        CMemFile out(block.data(), block.size());
        EXPECT_TRUE(file->ReadContent(out));
        block.resize(out.Length());
        delivered.push_back(block);
        return true;
    };
    uint32_t found = 0;
    ASSERT_TRUE(driver->SweepUnits(&sink, found));
    ASSERT_EQ(found, 2u);
    ASSERT_EQ(driver->m_pLostFiles->ChildCount(), 2u);
    auto* a = dynamic_cast<CVirtualFile*>(driver->m_pLostFiles->Child(0));
    auto* b = dynamic_cast<CVirtualFile*>(driver->m_pLostFiles->Child(1));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->m_strName, "IMAGE_1.JPG");
    EXPECT_EQ(b->m_strName, "IMAGE_2.JPG");
    EXPECT_EQ(a->GetFirstUnit(), 10u);
    EXPECT_EQ(b->GetFirstUnit(), secondStart);
    EXPECT_EQ(a->m_nSize, first.size());
    // The size on disk is the content rounded up to whole sectors.
    EXPECT_EQ(a->m_nSizeOnDisk, (first.size() + 511) / 512 * 512);
    EXPECT_EQ(a->GetLocation(), "");
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], first);
    EXPECT_EQ(delivered[1], second);
}

TEST(RawCarve, OnlySelectedTypesAreCarved)
{
    const std::vector<uint8_t> png = MakePicture("png", "40x30");
    ASSERT_FALSE(png.empty());
    std::vector<uint8_t> image(100 * 512, 0);
    // The picture must fit in the 80 sectors that follow sector 20, as the copy does not check the
    // image's end.
    std::copy(png.begin(), png.end(), image.begin() + 20 * 512);
    auto driver = OpenRaw(std::make_shared<CMemoryDevice>(image));
    uint32_t found = 0;
    ASSERT_TRUE(driver->SweepUnits(nullptr, found));
    EXPECT_EQ(found, 0u);   // a new driver carves JPEG alone
    // The selection is changed on the open driver and holds for the next sweep; there is no need
    // to open it again.
    driver->m_typeSelection.SetRow(ROW_PNG, true);
    // Empties the folder between the sweeps, so that Child(0) and the number 1 in its name belong
    // to the second sweep.
    driver->m_pLostFiles->DestroyChildren();
    ASSERT_TRUE(driver->SweepUnits(nullptr, found));
    ASSERT_EQ(found, 1u);
    EXPECT_EQ(driver->m_pLostFiles->Child(0)->m_strName, "IMAGE_1.PNG");
    EXPECT_EQ(driver->m_pLostFiles->Child(0)->m_nSize, png.size());
}

#endif

} // namespace
