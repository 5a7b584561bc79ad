// The NTFS driver's scan on the volume written through ntfs-3g: the pictures the master file
// table knows come first, live ones under their folders and deleted ones under DeletedFiles,
// every one byte for byte (compressed ones decompressed); what no record names any more is
// carved, once; saving keeps the folders; a compressed unit that no longer decompresses
// marks its file damaged.
#include <gtest/gtest.h>

#include <fstream>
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

    explicit ScannedVolume(bool readNames = true, const std::filesystem::path& image = MftFixtures() / "named.img")
    {
        driver = std::make_unique<CNTFSDriver>();
        driver->m_strDevicePath = image.string();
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
    std::map<std::string, int> carved;
    for (CFSFile* file : volume.files)
        if (file->GetOrigin() == FindOrigin::Carved)
            ++carved[ShaOf(*file)];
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

    ScannedVolume damaged(true, copy);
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
