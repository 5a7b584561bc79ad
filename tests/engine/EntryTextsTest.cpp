// The texts an entry shows: sizes, times, status words and folder paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "carving/VirtualDriver.h"
#include "engine/DirEntry.h"
#include "engine/Localization.h"
#include "platform/MemoryDevice.h"
#include "tests/TestFolders.h"

namespace {

// The detailed flag adds the exact byte count in brackets after the kilobytes.
struct SizeCase {
    uint64_t bytes;
    bool detailed;
    const char* text;
};

class FormatSizeTextTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FormatSizeTextTest, WritesKilobytes)
{
    EXPECT_EQ(FormatSizeText(GetParam().bytes, GetParam().detailed), GetParam().text);
}

// Kilobytes are cut, so 1536 and 2047 bytes both show 1 KB, but a file that is not empty shows at
// least 1 KB. The last case, 2^64 - 1, gives 2^54 - 1 KB; rounding up by adding 1023 first would
// overflow to a tiny number.
INSTANTIATE_TEST_SUITE_P(Table, FormatSizeTextTest,
                         ::testing::Values(SizeCase{0, false, "0 KB"}, SizeCase{1, false, "1 KB"},
                                           SizeCase{500, false, "1 KB"}, SizeCase{500, true, "1 KB (500 Bytes)"},
                                           SizeCase{1023, false, "1 KB"}, SizeCase{1024, false, "1 KB"},
                                           SizeCase{1536, true, "1 KB (1536 Bytes)"}, SizeCase{2047, false, "1 KB"},
                                           SizeCase{2048, false, "2 KB"}, SizeCase{5000000, false, "4882 KB"},
                                           SizeCase{3221225472ull, true, "3145728 KB (3221225472 Bytes)"},
                                           SizeCase{0xFFFFFFFFFFFFFFFFull, false, "18014398509481983 KB"}));

TEST(FormatSizeText, WordForBytesComesFromTheLanguageTable)
{
    InstallLanguageTable(std::make_shared<LanguageTable>(LanguageTable{{"IDS_FILE_PROERITIES_BYTES", "Octets"}}));
    EXPECT_EQ(FormatSizeText(500, true), "1 KB (500 Octets)");
    // The table is shared by the whole process. Removing it brings back the built-in word and
    // keeps the replacement from reaching later tests.
    InstallLanguageTable(nullptr);
    EXPECT_EQ(FormatSizeText(500, true), "1 KB (500 Bytes)");
}

struct TimeCase {
    int64_t time;
    const char* full;
    const char* date;
};

class TimeTextTest : public ::testing::TestWithParam<TimeCase> {
protected:
    // The expected texts are in UTC while the formatter writes local time. tzset makes the C
    // library take up the changed TZ, and it runs before each case.
    void SetUp() override
    {
        SetTestEnvironment("TZ", "UTC");
        tzset();
    }
};

TEST_P(TimeTextTest, FormatsLocalTime)
{
    EXPECT_EQ(FormatTimeText(GetParam().time, true), GetParam().full);
    EXPECT_EQ(FormatTimeText(GetParam().time, false), GetParam().date);
}

// Time 0 is a real date, not a missing one. 32535215999 is the last second of the year 3000 and
// the last value accepted; one second more, or a negative time, gives the placeholder of zeros and
// -1 fields.
INSTANTIATE_TEST_SUITE_P(Table, TimeTextTest,
                         ::testing::Values(TimeCase{0, "1970/01/01 00:00:00", "1970/01/01"},
                                           TimeCase{1700000000, "2023/11/14 22:13:20", "2023/11/14"},
                                           TimeCase{32535215999, "3000/12/31 23:59:59", "3000/12/31"},
                                           TimeCase{32535216000, "0000/00/00 -1:-1:-1", "0000/00/00"},
                                           TimeCase{-1, "0000/00/00 -1:-1:-1", "0000/00/00"}));

struct StatusCase {
    uint32_t status;
    const char* word;
};

class StatusTextTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusTextTest, NamesTheStatus)
{
    CVirtualFile file;
    file.m_nStatus = GetParam().status;
    EXPECT_EQ(file.GetStatusText(), GetParam().word);
    // m_bLoaded must be true once the text has been asked for, whatever the status.
    EXPECT_TRUE(file.m_bLoaded);
}

// 0 to 6 have words of their own; 7 lies outside them and falls back to the word for 0.
INSTANTIATE_TEST_SUITE_P(Table, StatusTextTest,
                         ::testing::Values(StatusCase{0, "Existing"}, StatusCase{1, "Excellent"},
                                           StatusCase{2, "Good"}, StatusCase{3, "Poor"}, StatusCase{4, "Deleted"},
                                           StatusCase{5, "Orphan: its folder is lost"},
                                           StatusCase{6, "Overwritten: another file has used its space since"},
                                           StatusCase{7, "Existing"}));

TEST(StatusText, IsLookedUpOnEveryCall)
{
    CVirtualFile file;
    file.m_nStatus = FILE_STATUS_GOOD;
    EXPECT_EQ(file.GetStatusText(), "Good");
    // The same file object is asked again after the table changes, so a text kept from the first
    // call would still say "Good". The table is removed at the end because it outlives the test.
    InstallLanguageTable(std::make_shared<LanguageTable>(LanguageTable{{"IDS_FILE_PROERITIES_STATUS_GOOD", "Gut"}}));
    EXPECT_EQ(file.GetStatusText(), "Gut");
    InstallLanguageTable(nullptr);
}

// A file class for directories of any driver: its content is not read here.
class CPlainFile : public CFSFile {
public:
    // The counter is borrowed and must outlive the file. Null, the default, means that nothing is
    // counted.
    explicit CPlainFile(int* destroyed = nullptr) : m_pDestroyed(destroyed) {}
    ~CPlainFile() override
    {
        if (m_pDestroyed)
            ++*m_pDestroyed;
    }
    int* m_pDestroyed;
};

// Differs from its base just in showing access times, which lets AccessedText compare the two
// kinds of driver.
class CTimedDriver : public CVirtualDriver {
public:
    bool ShowsAccessTime() const override { return true; }
};

// Builds a driver of the given class over 64 empty sectors and opens it, which leaves m_pRoot and
// m_pLostFiles ready for AddFile. The path is what the driver later shows as its device, and
// "Card" becomes the root's name. The check is an EXPECT because a fatal ASSERT cannot be used in
// a function that returns a value.
template <class Driver>
std::unique_ptr<Driver> OpenDriver(const std::string& path)
{
    auto driver = std::make_unique<Driver>();
    DriveInfo info;
    info.name = "Card";
    info.totalSectors = 64;
    driver->AttachPhysicalDrive(std::make_shared<CMemoryDevice>(std::vector<uint8_t>(64 * 512), 512, path), info);
    EXPECT_TRUE(driver->Open(DRIVE_REMOVABLE, info.name, true));
    return driver;
}

// Needs an opened driver, since the file goes into its lost-files folder. That folder takes
// ownership through AppendChild, so the returned pointer is for looking and dies with the driver.
// Driver and parent are set by hand because locations are worked out by following them.
CFSFile* AddFile(CLogicalDriver& driver, CFSFile* file)
{
    file->m_pDriver = &driver;
    file->m_pParent = driver.m_pLostFiles;
    file->m_strName = "IMAGE_1.JPG";
    driver.m_pLostFiles->AppendChild(file);
    return file;
}

#ifdef _WIN32
// Windows: the drive letter stands for the root ("E:\LostFiles\").
TEST(Location, FolderPathStartsAtTheDeviceAndSkipsTheRootName)
{
    auto driver = OpenDriver<CVirtualDriver>("\\\\.\\PhysicalDrive2");
    CFSFile* file = AddFile(*driver, new CPlainFile);
    EXPECT_EQ(file->GetLocation(), "\\\\.\\PhysicalDrive2\\LostFiles\\");
    EXPECT_EQ(driver->m_pLostFiles->GetLocation(), "\\\\.\\PhysicalDrive2\\");
    // A location names the folder that holds the entry. Nothing holds the root, so its location is
    // empty.
    EXPECT_EQ(driver->m_pRoot->GetLocation(), "");
    EXPECT_EQ(file->GetPathFrom(driver->m_pLostFiles), "");
    EXPECT_EQ(file->GetPathFrom(driver->m_pRoot), "LostFiles\\");
}

TEST(Location, MountPointStandsForTheRootOfAMountedVolume)
{
    auto driver = OpenDriver<CVirtualDriver>("\\\\.\\E:");
    // The mount point already ends in a separator, and the location must not double it.
    driver->m_strMountPoint = "E:\\";
    CFSFile* file = AddFile(*driver, new CPlainFile);
    EXPECT_EQ(file->GetLocation(), "E:\\LostFiles\\");
}
#else
TEST(Location, FolderPathStartsAtTheDeviceAndSkipsTheRootName)
{
    auto driver = OpenDriver<CVirtualDriver>("/dev/sdz");
    CFSFile* file = AddFile(*driver, new CPlainFile);
    // The root's name, "Card", does not appear: the device path takes its place, followed by the
    // folders and a closing separator.
    EXPECT_EQ(file->GetLocation(), "/dev/sdz/LostFiles/");
    EXPECT_EQ(driver->m_pLostFiles->GetLocation(), "/dev/sdz/");
    EXPECT_EQ(driver->m_pRoot->GetLocation(), "");
    // The path is relative to the folder given and leaves out the file's own name, so it is empty
    // for the direct parent.
    EXPECT_EQ(file->GetPathFrom(driver->m_pLostFiles), "");
    EXPECT_EQ(file->GetPathFrom(driver->m_pRoot), "LostFiles/");
}

TEST(Location, MountPointStandsForTheRootOfAMountedVolume)
{
    auto driver = OpenDriver<CVirtualDriver>("/dev/sdz1");
    // This mount point has no closing slash, so one is added before the folder; the bare "/" below
    // already has one and must not give "//LostFiles/". Changing it on an open driver shows at the
    // next call.
    driver->m_strMountPoint = "/media/me/CAMERA";
    CFSFile* file = AddFile(*driver, new CPlainFile);
    EXPECT_EQ(file->GetLocation(), "/media/me/CAMERA/LostFiles/");
    driver->m_strMountPoint = "/";
    EXPECT_EQ(file->GetLocation(), "/LostFiles/");
}
#endif

TEST(Location, RawFindsHaveNoFolder)
{
    auto driver = OpenDriver<CVirtualDriver>("/dev/sdz");
    // Same driver and same parent as the CPlainFile in the tests above, so the empty location
    // comes from the file's class.
    CFSFile* file = AddFile(*driver, new CVirtualFile);
    EXPECT_EQ(file->GetLocation(), "");
}

TEST(AccessedText, DependsOnTheDriverKind)
{
    SetTestEnvironment("TZ", "UTC");
    tzset();
    // A file without a driver still gives a text: the date alone, without the time.
    CPlainFile loose;
    loose.m_tAccessed = 1700000000;
    EXPECT_EQ(loose.GetAccessedText(), "2023/11/14");

    auto raw = OpenDriver<CVirtualDriver>("/dev/sdz");
    // The time is set just as on the loose file, but CVirtualDriver does not show access times, so
    // the text is empty.
    CFSFile* rawFile = AddFile(*raw, new CPlainFile);
    rawFile->m_tAccessed = 1700000000;
    EXPECT_EQ(rawFile->GetAccessedText(), "");

    auto timed = OpenDriver<CTimedDriver>("/dev/sdy");
    CDirEntry* lost = timed->m_pLostFiles;
    EXPECT_EQ(lost->GetAccessedText(), FormatTimeText(lost->m_tCreated, true));
    // The space separates date and time, so finding one proves that the full form was used.
    EXPECT_NE(lost->GetAccessedText().find(' '), std::string::npos);
}

TEST(SizeTexts, DirectoriesHaveNoneAndEmptyFilesShowZero)
{
    auto driver = OpenDriver<CVirtualDriver>("/dev/sdz");
    EXPECT_EQ(driver->m_pLostFiles->GetSizeText(true), "");
    EXPECT_EQ(driver->m_pLostFiles->GetSizeOnDiskText(false), "");
    CFSFile* file = AddFile(*driver, new CPlainFile);
    // A new file has size 0 and must show it, whereas a directory gives an empty text.
    EXPECT_EQ(file->GetSizeText(false), "0 KB");
    file->m_nSize = 1000;
    // The two sizes differ so that a text taken from the wrong field would show up in the
    // bracketed byte count.
    file->m_nSizeOnDisk = 1024;
    EXPECT_EQ(file->GetSizeText(true), "1 KB (1000 Bytes)");
    EXPECT_EQ(file->GetSizeOnDiskText(true), "1 KB (1024 Bytes)");
    EXPECT_TRUE(driver->m_pLostFiles->IsDirectory());
    EXPECT_FALSE(file->IsDirectory());
}

TEST(Tree, DestroyingTheRootDestroysEverythingBeneathIt)
{
    // Declared outside the block because the files add to it while the driver is being destroyed.
    int destroyed = 0;
    {
        auto driver = OpenDriver<CVirtualDriver>("/dev/sdz");
        for (int i = 0; i < 1000; ++i)
            AddFile(*driver, new CPlainFile(&destroyed));
        EXPECT_EQ(driver->m_pLostFiles->ChildCount(), 1000u);
    }
    // Nothing here deletes the files, so the full count shows that the driver's tree frees each
    // one once.
    EXPECT_EQ(destroyed, 1000);
}

TEST(Tree, RawDriverBuildsRootAndLostFiles)
{
    auto driver = OpenDriver<CVirtualDriver>("/dev/sdz");
    ASSERT_NE(driver->m_pRoot, nullptr);
    ASSERT_NE(driver->m_pLostFiles, nullptr);
    EXPECT_EQ(driver->m_pRoot->m_strName, "Card");
    EXPECT_EQ(driver->m_pRoot->m_nStatus, FILE_STATUS_EXIST);
    // The root carries no time, while the lost-files folder below is stamped with one when it is
    // made.
    EXPECT_EQ(driver->m_pRoot->m_tCreated, 0);
    EXPECT_EQ(driver->m_pLostFiles->m_strName, "LostFiles");
    EXPECT_EQ(driver->m_pLostFiles->m_pParent, driver->m_pRoot);
    EXPECT_EQ(driver->m_pLostFiles->m_nStatus, FILE_STATUS_EXIST);
    EXPECT_NE(driver->m_pLostFiles->m_tCreated, 0);
    // The folder is still empty here; the root's one child is the lost-files folder itself.
    EXPECT_FALSE(driver->m_pLostFiles->HasSubdirectories(true));
    EXPECT_EQ(driver->m_pRoot->ChildCount(), 1u);
}

} // namespace
