// The NTFS driver's scan on the volume written through ntfs-3g: the pictures the master file
// table knows come first, live ones under their folders and deleted ones under DeletedFiles,
// every one byte for byte (compressed ones decompressed); what no record names any more is
// carved, once; saving keeps the folders; a compressed unit that no longer decompresses
// marks its file damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "engine/SaveBatch.h"
#include "ntfs/MFTReader.h"
#include "ntfs/NTFSDriver.h"
#include "tests/engine/TestSupport.h"
#include "tests/fat/VolumeTestSupport.h"
#include "tests/ntfs/MftFixtures.h"
#include "tests/support/Bytes.h"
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

    explicit ScannedVolume(bool readNames = true, bool listOverwritten = false,
                           const std::filesystem::path& image = MftFixtures() / "named.img")
    {
        driver = std::make_unique<CNTFSDriver>();
        driver->m_strDevicePath = image.string();
        EXPECT_TRUE(driver->Open(DRIVE_FIXED, "ntfs", false));
        driver->m_typeSelection.SetAll(true);
        driver->m_bListOverwritten = listOverwritten;
        CRecordingObserver observer;
        EXPECT_TRUE(driver->Scan(&observer, found, readNames));
        files = AllFiles(*driver);
        for (CFSFile* file : files)
            byPath[PathOf(*file)] = file;
    }

    // How many carved finds hold each content.
    std::map<std::string, int> CarvedContents() const
    {
        std::map<std::string, int> carved;
        for (CFSFile* file : files)
            if (file->GetOrigin() == FindOrigin::Carved)
                ++carved[ShaOf(*file)];
        return carved;
    }
};

const ExpectedPicture& PictureAt(const std::string& path)
{
    static const std::vector<ExpectedPicture> pictures = ExpectedPictures();
    for (const ExpectedPicture& e : pictures)
        if (e.path == path)
            return e;
    ADD_FAILURE() << path << " is not on the test volume";
    return pictures.front();
}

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
        if (e.state == "live" || e.state == "compressed") {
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
            // Overwritten or nameless: never offered by name as if intact.
            EXPECT_FALSE(volume.byPath.count(livePath));
            EXPECT_FALSE(volume.byPath.count(deletedPath));
        }
        named.insert(e.sha);
    }
    EXPECT_EQ(volume.driver->m_nNamedFinds, expectedNamed);

    // Carving takes only what no record accounts for: the picture whose record was wiped,
    // once, and nothing that repeats a named file.
    std::map<std::string, int> carved = volume.CarvedContents();
    for (const ExpectedPicture& e : ExpectedPictures()) {
        SCOPED_TRACE(e.path);
        if (e.state == "carved")
            EXPECT_EQ(carved[e.sha], 1);
        else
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
    // Compressed files are saved as they read, not as they are stored.
    int compressed = 0;
    for (const ExpectedPicture& e : ExpectedPictures()) {
        if (!e.path.starts_with("Compressed/"))
            continue;
        SCOPED_TRACE(e.path);
        const Bytes saved = ReadFileBytes(dest.Path() / (e.state == "deleted" ? "DeletedFiles/" + e.path : e.path));
        EXPECT_EQ(Sha256Hex(Sha256Of(std::string_view(reinterpret_cast<const char*>(saved.data()), saved.size()))),
                  e.sha);
        ++compressed;
    }
    EXPECT_GT(compressed, 0);
}

TEST(NtfsNames, AnOverwrittenDeletedFileIsListedOnlyWhenAskedAndNeverClaimsItsClusters)
{
    const ExpectedPicture& victim = PictureAt("victim.jpg");
    ASSERT_EQ(victim.state, "overwritten");
    ScannedVolume plain;
    ScannedVolume asked(true, true);
    EXPECT_FALSE(plain.byPath.count("DeletedFiles/victim.jpg"));
    ASSERT_TRUE(asked.byPath.count("DeletedFiles/victim.jpg"));
    CFSFile& file = *asked.byPath["DeletedFiles/victim.jpg"];
    EXPECT_EQ(file.m_nStatus, FILE_STATUS_OVERWRITTEN);
    EXPECT_EQ(FindOriginWord(file.GetOrigin()), std::string("overwritten"));
    EXPECT_EQ(file.GetStatusText(), "Overwritten: another file has used its space since");
    // Its first bytes are another file's now: the name tells the kind.
    EXPECT_EQ(file.GetType(), "JPG");
    EXPECT_NE(ShaOf(file), victim.sha);
    EXPECT_EQ(asked.driver->m_nNamedFinds, plain.driver->m_nNamedFinds + 1);

    // Everything else is as without it: the same files by name, and the sweep carves
    // exactly what it carved before (its clusters are not taken from the carving).
    for (const auto& [path, find] : plain.byPath) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(asked.byPath.count(path));
        if (find->GetOrigin() != FindOrigin::Carved)
            EXPECT_EQ(asked.byPath[path]->m_nStatus, find->m_nStatus);
    }
    EXPECT_EQ(asked.CarvedContents(), plain.CarvedContents());
    EXPECT_EQ(asked.files.size(), plain.files.size() + 1);

    // Saved only when picked, and then apart from the intact finds.
    CTempFolder dest;
    CRecordingObserver observer;
    const SaveBatchResult batch = SaveBatch(asked.files, dest.Path().string() + "/", false, &observer);
    EXPECT_EQ(batch.Count(SaveResult::Saved), asked.files.size());
    EXPECT_TRUE(std::filesystem::exists(dest.Path() / "Overwritten/DeletedFiles/victim.jpg"));
    EXPECT_FALSE(std::filesystem::exists(dest.Path() / "DeletedFiles/victim.jpg"));
    EXPECT_TRUE(std::filesystem::exists(dest.Path() / "DeletedFiles/Trash/old1.jpg"));
}

TEST(NtfsNames, AFileWhoseFolderIsLostComesBackAsAnOrphanBelowDeletedFiles)
{
    // A copy of the volume on which the record of the deleted folder "Gone" is wiped: the
    // chain of Gone/inner/pic.jpg breaks above "inner".
    CTempFolder work;
    const std::filesystem::path image = work.Path() / "orphan.img";
    Bytes bytes = ReadFileBytes(MftFixtures() / "named.img");
    {
        const NTFSBootSector boot = NTFSBootSector::Parse(bytes.data());
        CMFTReader reader(
            [&bytes](uint64_t offset, uint8_t* buffer, size_t length) {
                if (offset > bytes.size() || length > bytes.size() - offset)
                    return false;
                std::memcpy(buffer, bytes.data() + offset, length);
                return true;
            },
            MFTGeometry::FromBootSector(boot));
        std::string why;
        ASSERT_TRUE(reader.Open(why)) << why;
        std::vector<uint8_t> record(reader.Geometry().recordBytes);
        uint64_t gone = 0;
        for (uint64_t n = MFT_FIRST_USER_RECORD; n < reader.RecordCount() && gone == 0; ++n) {
            if (reader.ReadRecord(n, record.data()) != RecordCheck::Valid)
                continue;
            MFTRecordInfo info;
            reader.ReadFileRecord(n, record.data(), info);
            if (info.header.IsDirectory() && !info.header.InUse() && info.name.name == "Gone")
                gone = n;
        }
        ASSERT_NE(gone, 0u);
        std::vector<ByteExtent> where;
        ASSERT_TRUE(reader.MapRecord(gone, where));
        for (const ByteExtent& e : where)
            std::fill_n(bytes.begin() + std::ptrdiff_t(e.offset), e.length, uint8_t(0));
    }
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    ScannedVolume volume(true, false, image);
    EXPECT_FALSE(volume.byPath.count("DeletedFiles/Gone/inner/pic.jpg"));
    ASSERT_TRUE(volume.byPath.count("DeletedFiles/inner/pic.jpg"));
    CFSFile& orphan = *volume.byPath["DeletedFiles/inner/pic.jpg"];
    EXPECT_EQ(orphan.m_nStatus, FILE_STATUS_ORPHAN);
    EXPECT_EQ(FindOriginWord(orphan.GetOrigin()), std::string("orphan"));
    EXPECT_EQ(orphan.GetStatusText(), "Orphan: its folder is lost");
    EXPECT_EQ(ShaOf(orphan), PictureAt("Gone/inner/pic.jpg").sha);
    // The files whose chain holds stay as they were.
    ASSERT_TRUE(volume.byPath.count("DeletedFiles/Trash/old1.jpg"));
    EXPECT_EQ(volume.byPath["DeletedFiles/Trash/old1.jpg"]->m_nStatus, FILE_STATUS_DELETED);
    ASSERT_TRUE(volume.byPath.count("DCIM/100CANON/IMG_0001.JPG"));
    EXPECT_EQ(volume.byPath["DCIM/100CANON/IMG_0001.JPG"]->m_nStatus, FILE_STATUS_EXIST);
}

// Where byte `at` of a find's stored stream lies on the device.
uint64_t DeviceOffsetOf(const CFSFile& file, uint64_t at)
{
    for (const ByteExtent& extent : file.m_extents) {
        if (at < extent.length) {
            EXPECT_FALSE(extent.isHole);
            return extent.offset + at;
        }
        at -= extent.length;
    }
    ADD_FAILURE() << "past the stored stream";
    return 0;
}

struct DamageCase {
    const char* name;
    const char* path;
    uint64_t unit;        // the compressed unit whose data is overwritten
    int chunk;            // from which of its LZNT1 chunks on
    bool listed;          // still offered by name (its first bytes still decompress)
    uint64_t damaged;     // the bytes it then reports unreadable
};

class NtfsCompressedDamage : public ::testing::TestWithParam<DamageCase> {};

// A copy of the volume with one compressed unit's data overwritten from one of its chunks
// on: the file is listed with the unit's undecodable bytes counted as unreadable (zeros
// from there), everything else of it byte for byte; or, when its first bytes are gone, it
// is not offered by name. Nothing else on the volume changes.
TEST_P(NtfsCompressedDamage, GivesADamagedFileAndNoCrash)
{
    const DamageCase& c = GetParam();
    ScannedVolume intact;
    ASSERT_TRUE(intact.byPath.count(c.path));
    CFSFile& original = *intact.byPath[c.path];
    ASSERT_TRUE(original.m_coding.IsCoded());
    const uint64_t unitBytes = original.m_coding.unitBytes;
    const Bytes originalContent = ReadContentOf(original);

    Bytes image = ReadFileBytes(MftFixtures() / "named.img");
    // The chunk's place: walk the chunk headers (12-bit length + 3) from the unit's start.
    uint64_t at = c.unit * unitBytes;
    for (int chunk = 0; chunk < c.chunk; ++chunk) {
        const uint64_t offset = DeviceOffsetOf(original, at);
        const uint16_t header = uint16_t(image[offset] | (image[offset + 1] << 8));
        ASSERT_NE(header & 0x8000, 0) << "chunk " << chunk << " is not compressed";
        at += (header & 0x0FFF) + 3;
    }
    for (uint64_t i = 0; i < 16; ++i)
        image[DeviceOffsetOf(original, at + i)] = 0xFF;
    CTempFolder folder;
    const std::filesystem::path copy = folder.Path() / "damaged.img";
    std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());

    ScannedVolume damaged(true, false, copy);
    EXPECT_EQ(damaged.driver->m_nNamedFinds, intact.driver->m_nNamedFinds - (c.listed ? 0 : 1));
    ASSERT_EQ(damaged.byPath.count(c.path), c.listed ? 1u : 0u);
    if (!c.listed)
        return;
    CFSFile& file = *damaged.byPath[c.path];
    const Bytes content = ReadContentOf(file);
    ASSERT_EQ(content.size(), originalContent.size());
    EXPECT_EQ(file.UnreadableBytes(), c.damaged);
    EXPECT_NE(file.GetStatusText().find("Damaged"), std::string::npos) << file.GetStatusText();
    // The other units, and the unit's bytes before its damage, as they were; from the
    // damage on the unit reads as zeros.
    const uint64_t unitStart = c.unit * unitBytes;
    const uint64_t soundEnd = unitStart + std::min<uint64_t>(unitBytes, content.size() - unitStart) - c.damaged;
    for (uint64_t i = 0; i < content.size(); ++i) {
        const bool inDamage = i >= soundEnd && i < unitStart + unitBytes;
        if (!inDamage && content[i] != originalContent[i])
            FAIL() << "byte " << i << " changed";
        if (inDamage && content[i] != 0)
            FAIL() << "byte " << i << " of the damaged unit is not zero";
    }
    // Saved as it reads: the same bytes.
    CTempFolder dest;
    std::vector<CFSFile*> one{&file};
    const SaveBatchResult batch = SaveBatch(one, dest.Path().string() + "/", false, nullptr);
    ASSERT_EQ(batch.outcomes.size(), 1u);
    EXPECT_EQ(batch.outcomes[0].result, SaveResult::Saved);
    EXPECT_EQ(ReadFileBytes(dest.Path() / c.path), content);
}

// flat.bmp: 230,538 bytes, four units of LZNT1 data; holes.bmp: the same with units 1 and 2
// sparse, its last unit 33,930 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, NtfsCompressedDamage,
    ::testing::Values(DamageCase{"whole_unit", "Compressed/flat.bmp", 2, 0, true, 65536},
                      DamageCase{"from_the_second_chunk", "Compressed/flat.bmp", 2, 1, true, 65536 - 4096},
                      DamageCase{"last_unit_cut_short", "Compressed/holes.bmp", 3, 0, true, 230538 - 196608},
                      DamageCase{"first_unit", "Compressed/flat.bmp", 0, 0, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
