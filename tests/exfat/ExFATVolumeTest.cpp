// The exFAT driver on a card made by mkfs.exfat and written through exfat-fuse: files in
// camera folders written in rounds with deletions between them (one fragments into the
// gaps), then deletions. Every file whose entry and clusters survive must come back byte
// for byte under its own name and folder; crafted faults must end in a clear result.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "carving/ByteOrder.h"
#include "engine/DirEntry.h"
#include "engine/KnownFiles.h"
#include "exfat/ExFATDriver.h"
#include "platform/MemoryDevice.h"
#include "platform/PathText.h"
#include "sources/DriverFactory.h"
#include "sources/Source.h"
#include "tests/engine/TestSupport.h"
#include "tests/fat/VolumeTestSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path& ExFatFixtures()
{
    static const fs::path folder = MakeFixtureFolder(
        SNAPMEND_EXFAT_FIXTURES, SNAPMEND_EXFAT_FIXTURE_SCRIPT,
        "root, a free loop device, /dev/fuse, exfatprogs, exfat-fuse, ImageMagick and ffmpeg");
    return folder;
}

const Bytes& CardBytes()
{
    static const Bytes bytes = ReadFileBytes(ExFatFixtures() / "card.img");
    return bytes;
}

std::unique_ptr<CExFATDriver> OpenCard(const Bytes& bytes, std::string* refusal = nullptr)
{
    std::unique_ptr<CLogicalDriver> driver =
        OpenVolumeDriver(std::make_shared<CMemoryDevice>(bytes), "exfat", "card.img", "", "card", DRIVE_REMOVABLE, refusal);
    return std::unique_ptr<CExFATDriver>(dynamic_cast<CExFATDriver*>(driver.release()));
}

std::string PathOf(const ExFATDirectoryPassResult& pass, size_t index)
{
    std::string path = pass.entries[index].set.name;
    for (int p = pass.entries[index].parent; p >= 0; p = pass.entries[p].parent)
        path = pass.entries[p].set.name + "/" + path;
    return path;
}

std::map<std::string, const ExFATNamedEntry*> ByPath(const ExFATDirectoryPassResult& pass)
{
    std::map<std::string, const ExFATNamedEntry*> paths;
    for (size_t i = 0; i < pass.entries.size(); ++i)
        paths[PathOf(pass, i)] = &pass.entries[i];
    return paths;
}

// The content the driver reads for a named file.
Bytes NamedContent(CExFATDriver& driver, const ExFATNamedEntry& entry)
{
    CExFATFile file;
    file.m_pDriver = &driver;
    file.m_nSize = entry.set.dataLength;
    file.m_extents = driver.ContentExtents(entry);
    return ReadContentOf(file);
}

struct ManifestLine {
    std::string state;
    std::string path;
};

std::vector<ManifestLine> Manifest()
{
    std::vector<ManifestLine> lines;
    for (const std::string& line : ReadLines(ExFatFixtures() / "manifest")) {
        const size_t tab = line.find('\t');
        lines.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return lines;
}

// An entry set of the card, changed and sealed with a fresh checksum.
void ResealSet(Bytes& image, uint64_t setOffset)
{
    const size_t entries = size_t(image[setOffset + 1]) + 1;
    const uint16_t sum = ExFATEntrySetChecksum(image.data() + setOffset, entries);
    PutLE16(image, setOffset + 2, sum);
}

TEST(ExFATVolume, OpensWithItsClustersAndLabel)
{
    const auto card = OpenCard(CardBytes());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->GetFileSystemName(), "exFAT");
    EXPECT_EQ(card->m_nFsKind, uint32_t(FS_EXFAT));
    EXPECT_EQ(card->VolumeLabel(), "CAMERA");
    EXPECT_EQ(card->m_nUnitBytes, 32768u);
    EXPECT_EQ(card->m_nFirstUnit, 2u);
    EXPECT_EQ(card->m_nLastUnit, card->BootSector().clusterCount + 1);
    EXPECT_EQ(card->m_nUnitCount, card->BootSector().clusterCount);
    // Cluster 2 is the first cluster of the heap.
    EXPECT_EQ(card->UnitByteOffset(2), uint64_t(card->BootSector().clusterHeapOffset) * 512);
    EXPECT_TRUE(card->ShowsAccessTime());
}

TEST(ExFATVolume, EveryFileWhoseEntryAndClustersSurviveComesBackWhole)
{
    const auto card = OpenCard(CardBytes());
    ASSERT_TRUE(card);
    ExFATDirectoryPassResult pass;
    ASSERT_TRUE(card->ReadDirectories(pass));
    EXPECT_TRUE(pass.bitmapRead);
    EXPECT_EQ(pass.damagedSets, 0u);
    EXPECT_EQ(pass.label, "CAMERA");
    const auto paths = ByPath(pass);

    const auto written = fs::last_write_time(ExFatFixtures() / "manifest");
    const int64_t fixtureTime = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(written).time_since_epoch()).count();
    for (const ManifestLine& line : Manifest()) {
        SCOPED_TRACE(line.path);
        const auto found = paths.find(line.path);
        ASSERT_NE(found, paths.end()) << "not named by the directory pass";
        const ExFATNamedEntry& entry = *found->second;
        EXPECT_EQ(entry.deleted, line.state != "live");
        if (line.state == "overwritten") {
            EXPECT_TRUE(entry.overwritten);
            EXPECT_FALSE(entry.Intact());
            continue;
        }
        EXPECT_TRUE(entry.Intact());
        EXPECT_EQ(NamedContent(*card, entry), ReadFileBytes(ExFatFixtures() / "files" / Utf8Path(line.path)));
        // Written a moment before the fixture's manifest, in UTC.
        EXPECT_NEAR(double(entry.set.modified), double(fixtureTime), 600.0);
    }

    // The large file fragmented into the gaps and still reads whole through its chain.
    const std::string fragmented = ReadLines(ExFatFixtures() / "fragmented").at(0);
    const ExFATNamedEntry& pieces = *paths.at(fragmented);
    EXPECT_FALSE(pieces.set.noFatChain);
    EXPECT_GT(pieces.runs.size(), 1u);

    // Deleted files whose clusters the later rounds took are never taken as intact.
    for (const char* gone : {"DCIM/100MSDCF/DSC00002.JPG", "DCIM/100MSDCF/DSC00004.JPG"})
        if (const auto it = paths.find(gone); it != paths.end())
            EXPECT_FALSE(it->second->Intact()) << gone;

    // The folders are named too, a deleted one with what it held.
    EXPECT_TRUE(paths.at("PRIVATE/M4ROOT/CLIP")->set.IsDirectory());
    EXPECT_TRUE(paths.at("OLD/TRIP")->deleted);
}

TEST(ExFATVolume, TheSweepCarvesTheClusters)
{
    const auto card = OpenCard(CardBytes());
    ASSERT_TRUE(card);
    uint32_t found = 0;
    ASSERT_TRUE(card->SweepUnits(nullptr, found));
    const std::vector<CFSFile*> finds = Finds(*card);
    auto carvedWhole = [&](const char* path) {
        const Bytes original = ReadFileBytes(ExFatFixtures() / "files" / Utf8Path(path));
        return std::any_of(finds.begin(), finds.end(), [&](CFSFile* f) { return ReadContentOf(*f) == original; });
    };
    // Pictures in consecutive clusters are carved whole, live or deleted.
    for (const char* path : {"DCIM/100MSDCF/DSC00001.JPG", "DCIM/100MSDCF/DSC00005.JPG", "MISC/SOON_GONE.JPG",
                             "OLD/TRIP/IMG_0001.JPG", "DCIM/101MSDCF/DSC01001.JPG"})
        EXPECT_TRUE(carvedWhole(path)) << path;
    // Carving alone reads the fragmented picture as one run from its first cluster: it
    // does not come back whole (the names read first mend that). Its end-marker search
    // gives up at the JPEG that lies in its gap, so that one is still carved whole.
    EXPECT_FALSE(carvedWhole("DCIM/100MSDCF/DSC00006.JPG"));
    EXPECT_TRUE(carvedWhole("DCIM/100MSDCF/DSC00003.JPG"));
}

// The whole scan: names first, their clusters claimed, the rest carved into LostFiles.
TEST(ExFATVolume, TheScanGivesBackEveryNamedFileAndCarvesOnlyTheRest)
{
    const auto card = OpenCard(CardBytes());
    ASSERT_TRUE(card);
    card->m_typeSelection.SetRow(ROW_MP4, true);
    CRecordingObserver observer;
    uint32_t found = 0;
    ASSERT_TRUE(card->Scan(&observer, found));

    std::map<std::string, CFSFile*> files;
    for (CFSFile* file : AllFiles(*card))
        files[PathOf(*file)] = file;
    size_t named = 0;
    for (const ManifestLine& line : Manifest()) {
        SCOPED_TRACE(line.path);
        const auto it = files.find(line.path);
        if (line.state == "overwritten") {
            EXPECT_EQ(it, files.end()) << "an overwritten file listed under its name";
            continue;
        }
        ASSERT_NE(it, files.end());
        ++named;
        CFSFile& file = *it->second;
        EXPECT_EQ(file.m_nStatus, line.state == "live" ? FILE_STATUS_EXIST : FILE_STATUS_DELETED);
        EXPECT_EQ(ReadContentOf(file), ReadFileBytes(ExFatFixtures() / "files" / Utf8Path(line.path)));
        EXPECT_NE(file.m_tModified, 0);
    }
    EXPECT_EQ(card->m_nNamedFinds, named);
    EXPECT_EQ(found, card->m_nNamedFinds + Finds(*card).size());

    // Nothing carved repeats a named file, or a piece of the fragmented one.
    for (CFSFile* carved : Finds(*card)) {
        const Bytes bytes = ReadContentOf(*carved);
        for (const auto& [path, file] : files)
            if (file->GetOrigin() != FindOrigin::Carved)
                EXPECT_NE(bytes, ReadContentOf(*file)) << carved->GetName() << " repeats " << path;
    }
}

TEST(ExFATVolume, ADamagedBootChecksumIsRefusedWithItsReason)
{
    Bytes image = CardBytes();
    image[300] ^= 0xFF;   // boot code: the checksum sector no longer matches
    std::string refusal;
    EXPECT_FALSE(OpenCard(image, &refusal));
    EXPECT_NE(refusal.find("checksum"), std::string::npos) << refusal;
}

TEST(ExFATVolume, AutoCarvesADamagedVolumeWholeAndSaysWhy)
{
    CTempFolder folder;
    const fs::path path = folder.Path() / "damaged.img";
    Bytes image = CardBytes();
    image[300] ^= 0xFF;
    image.resize(8 << 20);   // enough to scan; the rest does not matter here
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    std::string error, notice;
    auto automatic = OpenSource(path.string(), SourceKind::Auto, error, &notice);
    ASSERT_TRUE(automatic) << error;
    EXPECT_EQ(automatic->GetFileSystemName(), "VIRTUAL FS");
    EXPECT_NE(notice.find("checksum"), std::string::npos) << notice;

    auto asExFat = OpenSource(path.string(), SourceKind::ExFat, error);
    EXPECT_FALSE(asExFat);
    EXPECT_NE(error.find("not an exFAT volume"), std::string::npos) << error;
    EXPECT_NE(error.find("checksum"), std::string::npos) << error;
}

TEST(ExFATVolume, AnIntactCardOpensThroughAuto)
{
    std::string error, notice;
    auto automatic = OpenSource(PathUtf8(ExFatFixtures() / "card.img"), SourceKind::Auto, error, &notice);
    ASSERT_TRUE(automatic) << error;
    EXPECT_EQ(automatic->GetFileSystemName(), "exFAT");
    EXPECT_TRUE(notice.empty());
    SourceKind kind;
    ASSERT_TRUE(ParseSourceKind("exfat", kind));
    EXPECT_EQ(kind, SourceKind::ExFat);
}

// Faults crafted into the card's own structures: each ends with a clear result.
class ExFATCraftedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_image = CardBytes();
        const auto card = OpenCard(m_image);
        ASSERT_TRUE(card);
        ASSERT_TRUE(card->ReadDirectories(m_pass));
        m_boot = card->BootSector();
    }
    const ExFATNamedEntry& Entry(const std::string& path)
    {
        for (size_t i = 0; i < m_pass.entries.size(); ++i)
            if (PathOf(m_pass, i) == path)
                return m_pass.entries[i];
        throw std::runtime_error(path + " not named");
    }
    uint64_t FatEntryOffset(uint32_t cluster) const { return uint64_t(m_boot.fatOffset) * 512 + uint64_t(cluster) * 4; }
    // The pass over the changed image, and the entry at a path in it.
    const ExFATNamedEntry& Reread(const std::string& path)
    {
        m_card = OpenCard(m_image);
        EXPECT_TRUE(m_card);
        EXPECT_TRUE(m_card->ReadDirectories(m_pass));
        return Entry(path);
    }

    Bytes m_image;
    ExFATDirectoryPassResult m_pass;
    ExFATBootSector m_boot;
    std::unique_ptr<CExFATDriver> m_card;
};

TEST_F(ExFATCraftedTest, AChainThatLoopsEndsWhereItComesBack)
{
    const std::string path = ReadLines(ExFatFixtures() / "fragmented").at(0);
    const ExFATNamedEntry& before = Entry(path);
    ASSERT_GT(before.runs.size(), 1u);
    // The last cluster of the first run leads back to the first cluster.
    const ClusterRun first = before.runs.front();
    PutLE32(m_image, FatEntryOffset(first.first + first.count - 1), first.first);
    const ExFATNamedEntry& after = Reread(path);
    EXPECT_EQ(after.chain, ChainResult::Looped);
    EXPECT_FALSE(after.Intact());
    ASSERT_EQ(after.runs.size(), 1u);
    EXPECT_EQ(after.runs[0].count, first.count);
}

TEST_F(ExFATCraftedTest, ALoopingRootChainIsReadOnce)
{
    // The root's cluster leads to itself.
    PutLE32(m_image, FatEntryOffset(m_boot.rootCluster), m_boot.rootCluster);
    const size_t before = m_pass.entries.size();
    const ExFATNamedEntry& entry = Reread("DCIM/100MSDCF/DSC00001.JPG");
    EXPECT_TRUE(entry.Intact());
    EXPECT_EQ(m_pass.entries.size(), before);
}

TEST_F(ExFATCraftedTest, AFirstClusterPastTheHeapIsNoContent)
{
    const std::string path = "DCIM/100MSDCF/DSC00003.JPG";
    const uint64_t set = Entry(path).setOffset;
    PutLE32(m_image, set + EXFAT_ENTRY_BYTES + 20, m_boot.clusterCount + 50);
    ResealSet(m_image, set);
    const ExFATNamedEntry& entry = Reread(path);
    EXPECT_EQ(entry.chain, ChainResult::OutOfHeap);
    EXPECT_FALSE(entry.Intact());
    EXPECT_TRUE(m_card->ContentExtents(entry).empty());
}

TEST_F(ExFATCraftedTest, BytesPastTheValidDataLengthReadAsZeros)
{
    const std::string path = "DCIM/100MSDCF/DSC00001.JPG";
    const uint64_t set = Entry(path).setOffset;
    const uint64_t valid = 50000;
    PutLE64(m_image, set + EXFAT_ENTRY_BYTES + 8, valid);
    ResealSet(m_image, set);
    const ExFATNamedEntry& entry = Reread(path);
    ASSERT_TRUE(entry.Intact());
    Bytes expected = ReadFileBytes(ExFatFixtures() / "files" / Utf8Path(path));
    std::fill(expected.begin() + valid, expected.end(), 0);
    EXPECT_EQ(NamedContent(*m_card, entry), expected);
    const std::vector<ByteExtent> extents = m_card->ContentExtents(entry);
    ASSERT_EQ(extents.size(), 2u);
    EXPECT_TRUE(extents.back().isHole);
}

TEST_F(ExFATCraftedTest, ASetChangedWithoutItsChecksumIsPassedOver)
{
    const std::string path = "DCIM/100MSDCF/DSC00003.JPG";
    const uint64_t set = Entry(path).setOffset;
    m_image[set + EXFAT_ENTRY_BYTES + 24] ^= 0x01;   // its length, checksum unchanged
    m_card = OpenCard(m_image);
    ASSERT_TRUE(m_card);
    ASSERT_TRUE(m_card->ReadDirectories(m_pass));
    EXPECT_EQ(m_pass.damagedSets, 1u);
    EXPECT_THROW(Entry(path), std::runtime_error);
    EXPECT_NO_THROW(Entry("DCIM/100MSDCF/DSC00001.JPG"));
}

TEST_F(ExFATCraftedTest, AnUnreadableFolderSectorLosesOnlyTheEntriesInIt)
{
    const uint64_t set = Entry("DCIM/100MSDCF/DSC00003.JPG").setOffset;
    auto failing = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(m_image));
    failing->FailRange(set / 512 * 512, 512);
    auto driver = OpenVolumeDriver(failing, "exfat", "card.img", "", "card", DRIVE_REMOVABLE);
    auto* card = dynamic_cast<CExFATDriver*>(driver.get());
    ASSERT_TRUE(card);
    ExFATDirectoryPassResult pass;
    ASSERT_TRUE(card->ReadDirectories(pass));
    const auto paths = ByPath(pass);
    EXPECT_FALSE(paths.count("DCIM/100MSDCF/DSC00003.JPG"));
    // The other folders, and the files outside that sector, are still named.
    EXPECT_TRUE(paths.count("DCIM/101MSDCF/DSC01002.JPG"));
    EXPECT_TRUE(paths.count("PRIVATE/M4ROOT/CLIP/C0001.MP4"));
}

TEST_F(ExFATCraftedTest, AFolderThatNamesItsOwnParentIsReadOnce)
{
    // DCIM/100MSDCF's stream points at DCIM's own cluster: a cycle.
    const ExFATNamedEntry& dcim = Entry("DCIM");
    const uint64_t set = Entry("DCIM/100MSDCF").setOffset;
    PutLE32(m_image, set + EXFAT_ENTRY_BYTES + 20, dcim.set.firstCluster);
    ResealSet(m_image, set);
    m_card = OpenCard(m_image);
    ASSERT_TRUE(m_card);
    ASSERT_TRUE(m_card->ReadDirectories(m_pass));
    EXPECT_LT(m_pass.entries.size(), 64u);
    EXPECT_NO_THROW(Entry("DCIM/100MSDCF"));
    EXPECT_THROW(Entry("DCIM/100MSDCF/DCIM"), std::runtime_error);
}

} // namespace
