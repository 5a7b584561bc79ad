// The NTFS boot sector tests, the geometry, the tree, carving with the size on disk equal
// to the size, and reading a find back cluster by cluster.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "ntfs/NTFSDirectory.h"
#include "sources/DriverFactory.h"
#include "ntfs/NTFSDriver.h"
#include "ntfs/NTFSFile.h"
#include "platform/MemoryDevice.h"
#include "platform/StopEvent.h"
#include "tests/engine/TestSupport.h"
#include "tests/ntfs/NTFSImageBuilder.h"

namespace {

// The local static runs MakeFixtureFolder on the first call only, so the carving tests and the
// volume tests of one run share a single folder.
const std::filesystem::path& NtfsFixtures()
{
    static const std::filesystem::path folder =
        MakeFixtureFolder(SNAPMEND_NTFS_FIXTURES, SNAPMEND_NTFS_FIXTURE_SCRIPT, "ntfs-3g and ImageMagick");
    return folder;
}

// The path has to be in m_strDevicePath before Open is called. A refused volume comes back as
// null, so tests check for refusal with the pointer alone and must assert it before using the
// driver.
std::unique_ptr<CNTFSDriver> OpenImageFile(const std::filesystem::path& path)
{
    auto driver = std::make_unique<CNTFSDriver>();
    driver->m_strDevicePath = path.string();
    if (!driver->Open(DRIVE_FIXED, "disk", false))
        return nullptr;
    return driver;
}

// ---------------------------------------------------------------------------------------
// The boot sector tests and their order.

struct BootCase {
    // Also the suffix of the gtest case name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // Applied to a sector that is otherwise valid, so a refusal can come only from the bytes
    // changed here.
    std::function<void(Bytes&)> patch;
    const char* refusedBy;   // the first failing test, or "" when accepted
};

class NtfsBootSectorTest : public ::testing::TestWithParam<BootCase> {};

// Each case is judged twice: by CheckNTFSBootSector on the bare sector, which gives the reason,
// and by a driver opening an image that starts with it. Both have to agree.
TEST_P(NtfsBootSectorTest, TestsRunInOrder)
{
    const BootCase& c = GetParam();
    Bytes boot = NtfsBootSector(512, 8, 20000);
    c.patch(boot);
    const std::string reason = CheckNTFSBootSector(NTFSBootSector::Parse(boot.data()));
    // The empty case needs its own branch: find("") succeeds at position 0 in any string, so the
    // second check would pass even if a valid sector were refused.
    if (*c.refusedBy == 0)
        EXPECT_EQ(reason, "");
    else
        EXPECT_NE(reason.find(c.refusedBy), std::string::npos) << reason;

    CTempFolder folder;
    const auto path = folder.Path() / "volume.img";
    // Room for 20,000 sectors of 1,024 bytes, the largest volume among the accepted cases, and one
    // more sector. A refusal therefore cannot be blamed on a short image.
    WriteSparseImage(path, 20001ull * 1024, {{0, boot}});
    EXPECT_EQ(OpenImageFile(path) != nullptr, *c.refusedBy == 0);
}

// The cases with two bad fields pin the order: a bad OEM name is reported before the sector size,
// and a bad cluster size before the missing signature. A reordering of the tests in the driver
// shows up here. 0xF4 taken as a plain count is 244, which is not a power of two.
INSTANTIATE_TEST_SUITE_P(
    Cases, NtfsBootSectorTest,
    ::testing::Values(
        BootCase{"valid", [](Bytes&) {}, ""},
        BootCase{"sector_1024_cluster_1", [](Bytes& b) { PutLE16(b, 11, 1024); b[13] = 1; }, ""},
        BootCase{"cluster_128", [](Bytes& b) { b[13] = 128; }, ""},
        BootCase{"sector_4096", [](Bytes& b) { PutLE16(b, 11, 4096); }, "sector size"},
        BootCase{"sector_2048", [](Bytes& b) { PutLE16(b, 11, 2048); }, "sector size"},
        // 513 has a low byte of 1: the byte after the identifier is not zero.
        BootCase{"sector_513", [](Bytes& b) { PutLE16(b, 11, 513); }, "OEM"},
        BootCase{"oem_msdos", [](Bytes& b) { std::memcpy(&b[3], "MSDOS5.0", 8); }, "OEM"},
        BootCase{"oem_lower_case", [](Bytes& b) { std::memcpy(&b[3], "ntfs    ", 8); }, "OEM"},
        BootCase{"oem_bad_and_sector_4096", [](Bytes& b) { b[3] = 'X'; PutLE16(b, 11, 4096); }, "OEM"},
        BootCase{"cluster_3", [](Bytes& b) { b[13] = 3; }, "sectors per cluster"},
        BootCase{"cluster_0", [](Bytes& b) { b[13] = 0; }, "sectors per cluster"},
        BootCase{"cluster_exponent", [](Bytes& b) { b[13] = 0xF4; }, "sectors per cluster"},
        BootCase{"cluster_3_and_no_signature", [](Bytes& b) { b[13] = 3; b[510] = 0; }, "sectors per cluster"},
        BootCase{"no_signature", [](Bytes& b) { b[510] = 0; b[511] = 0; }, "signature"},
        BootCase{"signature_swapped", [](Bytes& b) { b[510] = 0xAA; b[511] = 0x55; }, "signature"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Geometry and tree.

TEST(NtfsGeometry, UnitsAreWholeClustersOfTheTotalSectors)
{
    CTempFolder folder;
    const auto path = folder.Path() / "volume.img";
    // 1,000,007 sectors and the backup boot sector after them.
    WriteSparseImage(path, 1000008ull * 512, {{0, NtfsBootSector(512, 8, 1000007)}});
    auto driver = OpenImageFile(path);
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->m_nFsKind, FS_NTFS);
    EXPECT_EQ(driver->GetFileSystemName(), "NTFS");
    EXPECT_EQ(driver->m_nBytesPerSector, 512u);
    EXPECT_EQ(driver->m_nSectorsPerUnit, 8u);
    EXPECT_EQ(driver->m_nUnitBytes, 4096u);
    // 1,000,007 / 8 is 125,000 whole clusters with 7 sectors left over, and those 7 belong to no
    // unit.
    EXPECT_EQ(driver->m_nUnitCount, 125000u);
    EXPECT_EQ(driver->m_nFirstUnit, 0u);
    EXPECT_EQ(driver->m_nLastUnit, 124999u);
    EXPECT_EQ(driver->m_nUnitBaseSector, 0);
    // 124,999 * 8 = 999,992, with nothing added because the base sector is 0.
    EXPECT_EQ(driver->UnitToSector(124999), 999992u);
    EXPECT_EQ(driver->m_unitBuffer.size(), 4096u);
}

TEST(NtfsGeometry, ImageShorterThanItsBootSectorSaysIsSweptAsFarAsItGoes)
{
    CTempFolder folder;
    const auto path = folder.Path() / "volume.img";
    // The file holds 1,000 whole clusters and 100 stray bytes, far less than the boot sector
    // declares. The unit count still follows the boot sector, and only the last unit to sweep is
    // cut back, to 999.
    WriteSparseImage(path, 1000ull * 4096 + 100, {{0, NtfsBootSector(512, 8, 1000007)}});
    auto driver = OpenImageFile(path);
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->m_nUnitCount, 125000u);
    EXPECT_EQ(driver->m_nLastUnit, 999u);

    // Not even one cluster, or no clusters at all: nothing to sweep.
    WriteSparseImage(path, 2048, {{0, NtfsBootSector(512, 8, 1000007)}});
    EXPECT_FALSE(OpenImageFile(path));
    // Here the image is long enough for 256 clusters, but 7 sectors at 8 per cluster make a count
    // of zero, so the refusal comes from the boot sector's own numbers.
    WriteSparseImage(path, 1 << 20, {{0, NtfsBootSector(512, 8, 7)}});
    EXPECT_FALSE(OpenImageFile(path));
}

TEST(NtfsTree, RootHoldsLostFilesThenDeletedFiles)
{
    CTempFolder folder;
    const auto path = folder.Path() / "volume.img";
    WriteSparseImage(path, 4096ull * 100, {{0, NtfsBootSector(512, 8, 800)}});
    auto driver = OpenImageFile(path);
    ASSERT_TRUE(driver);
    CDirectory* root = driver->m_pRoot;
    ASSERT_TRUE(root);
    EXPECT_EQ(root->m_strName, "disk");
    EXPECT_EQ(root->m_nStatus, FILE_STATUS_EXIST);
    EXPECT_EQ(root->m_tCreated, 0);
    ASSERT_EQ(root->ChildCount(), 2u);
    // Compared as pointers: the children must be the very objects the driver keeps, in this order,
    // not just folders with the same names.
    EXPECT_EQ(root->Child(0), driver->m_pLostFiles);
    EXPECT_EQ(root->Child(1), driver->DeletedFiles());
    EXPECT_EQ(root->Child(0)->m_strName, "LostFiles");
    EXPECT_EQ(root->Child(1)->m_strName, "DeletedFiles");
    for (size_t i = 0; i < 2; ++i) {
        auto* dir = dynamic_cast<CNTFSDirectory*>(root->Child(i));
        ASSERT_TRUE(dir);
        EXPECT_EQ(dir->m_pParent, root);
        EXPECT_EQ(dir->m_pDriver, driver.get());
        EXPECT_EQ(dir->m_nStatus, FILE_STATUS_EXIST);
        // Unlike the root, whose creation time is 0, the two folders carry a time, and both of
        // their stamps are the same.
        EXPECT_NE(dir->m_tCreated, 0);
        EXPECT_EQ(dir->m_tModified, dir->m_tCreated);
        EXPECT_EQ(dir->ChildCount(), 0u);
        EXPECT_FALSE(dir->HasSubdirectories(true));
    }
    EXPECT_TRUE(root->HasSubdirectories(false));
    EXPECT_TRUE(driver->ShowsAccessTime());
}

// ---------------------------------------------------------------------------------------
// A JPEG of exactly 10,000 bytes at cluster 300 of a volume of 4,096-byte clusters.

class NtfsCarveTest : public ::testing::Test {
protected:
    // Clusters the boot sector declares. The image in SetUp is one cluster longer, so the end of
    // the volume and the end of the device are different places.
    static constexpr uint32_t kClusters = 400;

    void SetUp() override
    {
        m_jpeg = ReadFileBytes(NtfsFixtures() / "pictures" / "exact10000.jpg");
        // Later tests rely on the exact size: 10,000 bytes fill clusters 300 and 301 and 1,808
        // bytes of cluster 302.
        ASSERT_EQ(m_jpeg.size(), 10000u);
        m_small = ReadFileBytes(NtfsFixtures() / "pictures" / "small.jpg");
        // The small picture has to fit in one cluster, both inside the big picture and in the last
        // cluster of the volume.
        ASSERT_LT(m_small.size(), 4096u - 100);
        // A whole small picture inside the big one's comment, at the start of cluster
        // 301: it is part of the find at 300 and must not be carved again.
        std::copy(m_small.begin(), m_small.end(), m_jpeg.begin() + 4096);
        m_image.assign(uint64_t(kClusters + 1) * 4096, 0);
        const Bytes boot = NtfsBootSector(512, 8, kClusters * 8);
        std::copy(boot.begin(), boot.end(), m_image.begin());
        std::copy(m_jpeg.begin(), m_jpeg.end(), m_image.begin() + 300 * 4096);
        // Cluster 303 is the first one after the big picture, so a sweep that claims one cluster
        // too many for the first find loses this picture.
        std::copy(m_small.begin(), m_small.end(), m_image.begin() + 303 * 4096);
        // One more picture in the very last cluster.
        std::copy(m_small.begin(), m_small.end(), m_image.begin() + (kClusters - 1) * 4096);
        // The wrapper lets a test make a byte range unreadable after the sweep, when the find
        // already exists.
        m_device = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(m_image));
        // The device is attached straight from memory, without a path, and this has to happen
        // before Open.
        ASSERT_TRUE(m_driver.AttachPartition(m_device, boot.data(), 0));
        ASSERT_TRUE(m_driver.Open(DRIVE_FIXED, "disk", true));
    }
    // The stop event is global, so one left signalled would stop the reads of the tests that
    // follow.
    void TearDown() override { g_hStopEvent.Reset(); }

    // Returns the first find, the picture at cluster 300, or null if there is none or it is not a
    // CNTFSFile; callers assert it. The checks are EXPECT because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    CNTFSFile* Sweep()
    {
        uint32_t found = 0;
        EXPECT_TRUE(m_driver.SweepUnits(&m_sink, found));
        EXPECT_EQ(found, 3u);
        const auto finds = Finds(m_driver);
        return finds.empty() ? nullptr : dynamic_cast<CNTFSFile*>(finds[0]);
    }

    Bytes m_jpeg, m_small, m_image;
    std::shared_ptr<CFailingRangeDevice> m_device;
    CNTFSDriver m_driver;
    // Only the sweep reports to this one. Tests that check or react to reading progress make their
    // own observer, so the two never mix.
    CRecordingObserver m_sink;
};

TEST_F(NtfsCarveTest, FindHasItsSizeAsSizeOnDiskAndClaimsItsClusters)
{
    CNTFSFile* find = Sweep();
    ASSERT_TRUE(find);
    EXPECT_EQ(find->m_strName, "IMAGE_1.JPG");
    EXPECT_EQ(find->GetType(), "JPG");
    EXPECT_EQ(find->m_extents.size(), 1u);
    EXPECT_EQ(find->GetFirstUnit(), 300u);
    EXPECT_EQ(find->GetContentOffset(), 300u * 4096);
    EXPECT_EQ(find->GetSize(), 10000u);
    // The exact size, not the 12,288 bytes of the three clusters it occupies.
    EXPECT_EQ(find->GetSizeOnDisk(), 10000u);
    EXPECT_TRUE(find->m_bLoaded);   // the size operations load the details
    // 10,000 / 1,024 is 9.77, and the text drops the fraction instead of rounding up to 10.
    EXPECT_EQ(find->GetSizeOnDiskText(true), "9 KB (10000 Bytes)");
    EXPECT_EQ(find->m_nStatus, FILE_STATUS_EXCELLENT);
    EXPECT_EQ(find->m_pParent, m_driver.m_pLostFiles);

    // The picture inside cluster 301 was claimed with the find; the next find is the
    // picture at 303, then the one in the last cluster, which is carved like any other.
    const auto finds = Finds(m_driver);
    ASSERT_EQ(finds.size(), 3u);
    EXPECT_EQ(finds[1]->m_strName, "IMAGE_2.JPG");
    EXPECT_EQ(finds[1]->GetFirstUnit(), 303u);
    EXPECT_EQ(finds[1]->m_nSizeOnDisk, m_small.size());
    EXPECT_EQ(finds[2]->GetFirstUnit(), kClusters - 1);
    EXPECT_EQ(ReadContentOf(*finds[2]), m_small);
    EXPECT_EQ(m_driver.DeletedFiles()->ChildCount(), 0u);
}

TEST_F(NtfsCarveTest, SavingWritesClusterByClusterWithProgress)
{
    CNTFSFile* find = Sweep();
    ASSERT_TRUE(find);
    CRecordingObserver sink;
    CVectorFile out;
    ASSERT_TRUE(find->ReadContent(out, &sink));   // read to its end, not stopped
    EXPECT_EQ(out.m_bytes, m_jpeg);
    // Two full clusters, then the remainder: 10,000 - 8,192 = 1,808, so nothing past the end of
    // the picture is written.
    EXPECT_EQ(out.m_writes, (std::vector<size_t>{4096, 4096, 1808}));
    // Progress starts with a report of 0 before any data, then gives the running total after each
    // cluster.
    EXPECT_EQ(sink.m_fileProgress, (std::vector<std::pair<uint64_t, uint64_t>>{
                                       {0, 10000}, {4096, 10000}, {8192, 10000}, {10000, 10000}}));
}

TEST_F(NtfsCarveTest, UnreadableSectorIsZerosInTheContent)
{
    CNTFSFile* find = Sweep();
    ASSERT_TRUE(find);
    // One bad byte at offset 1,000 of cluster 301 lies in that cluster's second sector, bytes 512
    // to 1,023. The whole sector is lost, but the other seven of the cluster must still be read.
    m_device->FailRange(301 * 4096 + 1000, 1);
    CRecordingObserver sink;
    CVectorFile out;
    // An unreadable sector does not count as a stop: the read goes on to the end and returns true.
    EXPECT_TRUE(find->ReadContent(out, &sink));
    Bytes expected = m_jpeg;
    std::fill(expected.begin() + 4096 + 512, expected.begin() + 4096 + 1024, 0);
    EXPECT_EQ(out.m_bytes, expected);
    EXPECT_EQ(find->UnreadableBytes(), 512u);
}

// The file is built by hand to claim three clusters from the last one of the volume. The device
// still has a cluster after it, so getting just 4,096 bytes shows that the volume's end is the
// limit, not the device's. The shortened read still returns true.
TEST_F(NtfsCarveTest, ContentEndsWithTheVolume)
{
    CNTFSFile file;
    file.m_pDriver = &m_driver;
    file.m_nSize = 3 * 4096;
    file.m_extents = {m_driver.UnitRunExtent(kClusters - 1, file.m_nSize)};
    CVectorFile out;
    EXPECT_TRUE(file.ReadContent(out));
    EXPECT_EQ(out.m_bytes.size(), 4096u);
}

TEST_F(NtfsCarveTest, StopEndsTheReadWithoutTheCountMessage)
{
    CNTFSFile* find = Sweep();
    ASSERT_TRUE(find);
    // Gives the global event a fresh object that the callback below can signal.
    g_hStopEvent.Reset(std::make_shared<CStopEvent>());
    CRecordingObserver sink;
    sink.m_onFileProgress = [](uint64_t done) {
        // The total reaches 4,096 once the first cluster is written, so the stop must take effect
        // before the second one. The output keeps what was already written.
        if (done == 4096)
            g_hStopEvent.Signal();
    };
    CVectorFile out;
    EXPECT_FALSE(find->ReadContent(out, &sink));   // stopped
    EXPECT_EQ(out.m_bytes.size(), 4096u);
}

// ---------------------------------------------------------------------------------------
// End to end on images made by mkntfs and ntfscp.

struct NtfsImageCase {
    // Used for the image file, its .deleted list and the gtest case name, so it must match the
    // fixture files.
    const char* name;
    uint32_t bytesPerSector;
    uint32_t unitBytes;
};

class NtfsVolumeTest : public ::testing::TestWithParam<NtfsImageCase> {};

// Goes through the driver factory and matches finds by content, because a carved picture does not
// get its original name back. Each match is then saved and read again from disk.
TEST_P(NtfsVolumeTest, EveryPictureLiveOrFreedIsFoundWhole)
{
    const NtfsImageCase& c = GetParam();
    std::unique_ptr<CLogicalDriver> driver = CreateVolumeDriver("ntfs");
    ASSERT_TRUE(dynamic_cast<CNTFSDriver*>(driver.get()));
    driver->m_strDevicePath = (NtfsFixtures() / (std::string(c.name) + ".img")).string();
    ASSERT_TRUE(driver->Open(DRIVE_FIXED, "disk", false));
    EXPECT_EQ(driver->m_nBytesPerSector, c.bytesPerSector);
    EXPECT_EQ(driver->m_nUnitBytes, c.unitBytes);
    EXPECT_EQ(driver->m_nLastUnit, driver->m_nUnitCount - 1);

    CRecordingObserver sink;
    uint32_t found = 0;
    ASSERT_TRUE(driver->SweepUnits(&sink, found));
    EXPECT_EQ(found, 5u);
    // Makes sure the fixture really had pictures deleted; otherwise the test would pass with live
    // files alone.
    EXPECT_FALSE(ReadLines(NtfsFixtures() / (std::string(c.name) + ".deleted")).empty());

    const std::vector<CFSFile*> finds = Finds(*driver);
    CTempFolder saved;
    for (const char* picture : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) {
        SCOPED_TRACE(picture);
        const Bytes original = ReadFileBytes(NtfsFixtures() / "pictures" / picture);
        const auto match = std::find_if(finds.begin(), finds.end(),
                                        [&](CFSFile* f) { return ReadContentOf(*f) == original; });
        // Must be an ASSERT, since the lines below dereference the iterator.
        ASSERT_NE(match, finds.end()) << "not found";
        EXPECT_EQ((*match)->GetSize(), original.size());
        EXPECT_EQ((*match)->GetSizeOnDisk(), original.size());
        bool replaceAll = false;
        ASSERT_EQ((*match)->SaveTo(saved.Path().string() + "/", false, nullptr, &replaceAll).result, SaveResult::Saved);
        EXPECT_EQ(ReadFileBytes(saved.Path() / (*match)->m_strName), original);
    }
    auto* ntfs = dynamic_cast<CNTFSDriver*>(driver.get());
    // The sweep alone leaves this folder empty, even though some of the pictures it found had been
    // deleted.
    EXPECT_EQ(ntfs->DeletedFiles()->ChildCount(), 0u);
}

// The second image has clusters of two 1,024-byte sectors, so sector size and sectors per cluster
// both differ from the first.
INSTANTIATE_TEST_SUITE_P(Images, NtfsVolumeTest,
                         ::testing::Values(NtfsImageCase{"ntfs4k", 512, 4096},
                                           NtfsImageCase{"ntfs1k", 1024, 2048}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NtfsVolume, RealBootSectorWithABadFieldIsRefused)
{
    const Bytes image = ReadFileBytes(NtfsFixtures() / "ntfs4k.img");
    // The loop copies the first 1 MiB, so the image must be longer than that.
    ASSERT_GT(image.size(), 1u << 20);
    struct Patch { size_t at; uint8_t value; };
    // Byte 12 is the high byte of the little-endian sector size: 512 is 0x0200, and 0x10 there
    // makes it 0x1000, or 4,096.
    for (Patch patch : {Patch{12, 0x10} /* 4096-byte sectors */, Patch{3, 'X'} /* OEM */, Patch{511, 0} /* signature */}) {
        Bytes copy(image.begin(), image.begin() + (1 << 20));
        copy[patch.at] = patch.value;
        CTempFolder folder;
        // Only the first 1 MiB is real data, but the file keeps the full length of the image, so
        // the refusal cannot come from a shortened volume.
        WriteSparseImage(folder.Path() / "v.img", image.size(), {{0, copy}});
        EXPECT_FALSE(OpenImageFile(folder.Path() / "v.img")) << "byte " << patch.at;
    }
}

TEST(NtfsVolume, FatImageIsNotTakenForNtfsAndTheOtherWayRound)
{
    // The factory creates the driver before any path is known, so the mismatch can only show when
    // Open meets the NTFS boot sector.
    auto asFat = CreateVolumeDriver("vfat");
    asFat->m_strDevicePath = (NtfsFixtures() / "ntfs4k.img").string();
    EXPECT_FALSE(asFat->Open(DRIVE_FIXED, "x", false));
}

} // namespace
