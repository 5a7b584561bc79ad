// The NTFS driver's scan on the volume written through ntfs-3g: the pictures the master file
// table knows come first, live ones under their folders and deleted ones under DeletedFiles,
// every one byte for byte; what no record names any more is carved, once; and saving keeps
// the folders.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/SaveBatch.h"
#include "ntfs/NTFSDriver.h"
#include "tests/engine/TestSupport.h"
#include "tests/fat/VolumeTestSupport.h"
#include "tests/ntfs/MftFixtures.h"
#include "update/Sha256.h"

namespace {

std::string ShaOf(CFSFile& file)
{
    const Bytes content = ReadContentOf(file);
    return Sha256Hex(Sha256Of(std::string_view(reinterpret_cast<const char*>(content.data()), content.size())));
}

struct ScannedVolume {
    std::unique_ptr<CNTFSDriver> driver;
    std::map<std::string, CFSFile*> byPath;
    std::vector<CFSFile*> files;
    uint32_t found = 0;

    explicit ScannedVolume(bool readNames = true)
    {
        driver = std::make_unique<CNTFSDriver>();
        driver->m_strDevicePath = (MftFixtures() / "named.img").string();
        EXPECT_TRUE(driver->Open(DRIVE_FIXED, "ntfs", false));
        driver->m_typeSelection.SetAll(true);
        CRecordingObserver observer;
        EXPECT_TRUE(driver->Scan(&observer, found, readNames));
        files = AllFiles(*driver);
        for (CFSFile* file : files)
            byPath[PathOf(*file)] = file;
    }
};

TEST(NtfsNames, TheTableNamesEverySurvivingPictureAndCarvingFindsTheRest)
{
    ScannedVolume volume;
    EXPECT_EQ(volume.driver->TableCounts().damaged, 0u);
    std::set<std::string> named;
    uint32_t expectedNamed = 0;
    for (const ExpectedPicture& e : ExpectedPictures()) {
        SCOPED_TRACE(e.state + " " + e.path);
        const std::string livePath = e.path;
        const std::string deletedPath = "DeletedFiles/" + e.path;
        if (e.state == "live") {
            ASSERT_TRUE(volume.byPath.count(livePath));
            CFSFile& file = *volume.byPath[livePath];
            EXPECT_EQ(file.m_nStatus, FILE_STATUS_EXIST);
            EXPECT_EQ(ShaOf(file), e.sha);
            EXPECT_GT(file.m_tModified, 1600000000);
            ++expectedNamed;
        } else if (e.state == "deleted") {
            ASSERT_TRUE(volume.byPath.count(deletedPath));
            CFSFile& file = *volume.byPath[deletedPath];
            EXPECT_EQ(file.m_nStatus, FILE_STATUS_DELETED);
            EXPECT_EQ(ShaOf(file), e.sha);
            ++expectedNamed;
        } else {
            // Overwritten, compressed into LZNT1 data, or nameless: never offered by name
            // as if intact.
            EXPECT_FALSE(volume.byPath.count(livePath));
            EXPECT_FALSE(volume.byPath.count(deletedPath));
        }
        named.insert(e.sha);
    }
    EXPECT_EQ(volume.driver->m_nNamedFinds, expectedNamed);

    // Carving takes only what no record accounts for: the picture whose record was wiped,
    // once, and nothing that repeats a named file.
    std::map<std::string, int> carved;
    for (CFSFile* file : volume.files)
        if (file->GetOrigin() == FindOrigin::Carved)
            ++carved[ShaOf(*file)];
    for (const ExpectedPicture& e : ExpectedPictures()) {
        SCOPED_TRACE(e.path);
        if (e.state == "carved")
            EXPECT_EQ(carved[e.sha], 1);
        else if (e.state == "live" || e.state == "deleted")
            EXPECT_EQ(carved[e.sha], 0);
    }
    EXPECT_EQ(volume.found, volume.files.size());
}

TEST(NtfsNames, WithoutNamesTheFragmentedPictureComesBackBroken)
{
    // What the table adds: carving alone assumes consecutive clusters.
    ScannedVolume volume(false);
    EXPECT_EQ(volume.driver->m_nNamedFinds, 0u);
    EXPECT_EQ(volume.driver->DeletedFiles()->ChildCount(), 0u);
    std::string fragmentedSha;
    for (const ExpectedPicture& e : ExpectedPictures())
        if (e.path == "Big/fragmented.jpg")
            fragmentedSha = e.sha;
    for (CFSFile* file : volume.files)
        EXPECT_NE(ShaOf(*file), fragmentedSha);
}

TEST(NtfsNames, SavingKeepsTheFolders)
{
    ScannedVolume volume;
    CTempFolder dest;
    CRecordingObserver observer;
    const SaveBatchResult batch = SaveBatch(volume.files, dest.Path().string() + "/", false, &observer);
    ASSERT_EQ(batch.outcomes.size(), volume.files.size());
    for (size_t i = 0; i < volume.files.size(); ++i) {
        SCOPED_TRACE(PathOf(*volume.files[i]));
        ASSERT_EQ(batch.outcomes[i].result, SaveResult::Saved);
        EXPECT_EQ(ReadFileBytes(dest.Path() / PathOf(*volume.files[i])), ReadContentOf(*volume.files[i]));
    }
    EXPECT_TRUE(std::filesystem::exists(dest.Path() / "Fotos/Ñandú été/straße 写真.png"));
    EXPECT_TRUE(std::filesystem::exists(dest.Path() / "DeletedFiles/Gone/inner/pic.jpg"));
}

} // namespace
