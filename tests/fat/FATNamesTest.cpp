// Files known by name on FAT images made by mkfs.fat and mtools: nested folders, long
// names with non-ASCII characters, files and a folder deleted, a fragmented live file, and
// a deleted file whose clusters a later file took. Every picture whose entry and clusters
// survive comes back byte for byte under its own name and folder, carving finds no
// duplicate of it, and damaged directories and chains end the scan cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "engine/SaveBatch.h"
#include "fat/FATDriver.h"
#include "fat/FATEntryNames.h"
#include "platform/MemoryDevice.h"
#include "sources/DriverFactory.h"
#include "tests/engine/TestSupport.h"
#include "tests/fat/FatFixtures.h"
#include "tests/fat/VolumeTestSupport.h"

namespace {

// Scans FAT images with CFATDriver and holds the files it lists against the rows and original
// pictures stored as fixtures. OpenImage opens an image by path, Scan fills the driver's tree,
// AllFiles collects the finds from it, and PathOf gives the path by which a find is matched to its
// row. Further tests take the FAT16 image and make a sector fail, damage its entries and table in
// memory before writing a copy, or save its files to a folder. The last tests need no image: they
// feed raw names, UTF-16 text and dates to the conversion functions.
struct Expected {
    std::string status;   // "existing", "deleted" or "gone"
    std::string path;
    std::string original;
};

// Each line reads status|path|original, where original names a file in the fixtures' pictures
// folder. Every row starts as a fresh Expected, so a line with fewer fields leaves the rest empty.
std::vector<Expected> ReadExpected(const std::string& image)
{
    std::vector<Expected> rows;
    for (const std::string& line : ReadLines(FatFixtures() / (image + ".expect"))) {
        std::stringstream in(line);
        Expected row;
        std::getline(in, row.status, '|');
        std::getline(in, row.path, '|');
        std::getline(in, row.original, '|');
        rows.push_back(row);
    }
    return rows;
}

std::unique_ptr<CFATDriver> OpenImage(const std::filesystem::path& image)
{
    auto driver = std::make_unique<CFATDriver>();
    driver->m_strDevicePath = image.string();
    if (!driver->Open(DRIVE_REMOVABLE, "card", false))
        return nullptr;
    return driver;
}

class FatNamesTest : public ::testing::TestWithParam<const char*> {};

// Splits the finds by origin, checks the named ones against the expected rows in both directions,
// and then uses their contents to look for duplicates among the carved ones.
TEST_P(FatNamesTest, EverySurvivingPictureComesBackUnderItsOwnNameAndFolder)
{
    const std::string name = std::string("names_") + GetParam();
    auto driver = OpenImage(FatFixtures() / (name + ".img"));
    ASSERT_TRUE(driver);
    CRecordingObserver sink;
    uint32_t found = 0;
    ASSERT_TRUE(driver->Scan(&sink, found));
    EXPECT_EQ(found, sink.m_found.size());

    std::map<std::string, CFSFile*> named;
    std::vector<CFSFile*> carved;
    // Named finds are keyed by path, and a second one at the same path fails here instead of
    // replacing the first.
    for (CFSFile* file : AllFiles(*driver)) {
        if (file->GetOrigin() == FindOrigin::Carved)
            carved.push_back(file);
        else
            EXPECT_TRUE(named.emplace(PathOf(*file), file).second) << PathOf(*file);
    }
    EXPECT_EQ(driver->m_nNamedFinds, named.size());

    size_t expectedNamed = 0;
    std::set<Bytes> namedContents;
    for (const Expected& row : ReadExpected(name)) {
        SCOPED_TRACE(row.path);
        const auto it = named.find(row.path);
        if (row.status == "gone") {
            EXPECT_EQ(it, named.end()) << "a file whose clusters were taken is listed";
            continue;
        }
        // Counted so that the size check after the loop catches extra finds: each expected row is
        // in the map, and equal counts then leave no room for others.
        ++expectedNamed;
        ASSERT_NE(it, named.end()) << "not found by name";
        CFSFile& file = *it->second;
        EXPECT_EQ(FindOriginWord(file.GetOrigin()), row.status);
        EXPECT_EQ(file.GetStatusText(), row.status == "deleted" ? "Deleted" : "Existing");
        const Bytes original = ReadFileBytes(FatFixtures() / "pictures" / row.original);
        EXPECT_EQ(file.m_nSize, original.size());
        EXPECT_EQ(ReadContentOf(file), original);
        EXPECT_EQ(file.GetType(), "JPG");
        // The entry's own times, not the moment of the scan.
        EXPECT_GT(file.m_tModified, 0);
        // FAT entries store local time without a zone, so a day of slack is left above the present
        // time.
        EXPECT_LT(file.m_tModified, std::time(nullptr) + 86400);
        namedContents.insert(original);
    }
    EXPECT_EQ(named.size(), expectedNamed) << "files listed by name that the volume does not explain";

    // The fragmented file really is in pieces, and came back whole above.
    EXPECT_GT(named.at("DCIM/100CANON/FRAG_D.JPG")->m_extents.size(), 1u);
    // The folders carry their state: the folder deleted with mdeltree reads as deleted.
    const CDirEntry* deletedFolder = named.at("DCIM/_01CANON/_MG_0101.JPG")->m_pParent;
    // The folder's first character, like the file's, was overwritten by the deletion mark and is
    // shown as an underscore.
    EXPECT_EQ(deletedFolder->m_nStatus, FILE_STATUS_DELETED);
    EXPECT_EQ(named.at("DCIM/100CANON/IMG_0001.JPG")->m_pParent->m_nStatus, FILE_STATUS_EXIST);

    // Carving explained only what the directories did not: none of its finds repeats a
    // file known by name.
    for (CFSFile* file : carved)
        EXPECT_FALSE(namedContents.count(ReadContentOf(*file))) << file->GetName() << " repeats a named file";
}

TEST_P(FatNamesTest, WithoutNamesTheScanCarvesAlone)
{
    auto driver = OpenImage(FatFixtures() / (std::string("names_") + GetParam() + ".img"));
    ASSERT_TRUE(driver);
    uint32_t withNames = 0, carvedOnly = 0;
    ASSERT_TRUE(driver->Scan(nullptr, withNames, true));
    // Runs on the same driver, so it also shows that a scan starts afresh: the count of named
    // finds goes back to 0 and the root keeps just one child.
    ASSERT_TRUE(driver->Scan(nullptr, carvedOnly, false));
    EXPECT_EQ(driver->m_nNamedFinds, 0u);
    EXPECT_EQ(driver->m_pRoot->ChildCount(), 1u) << "a rescan keeps no folder of the last one";
    for (CFSFile* file : AllFiles(*driver))
        EXPECT_EQ(file->GetOrigin(), FindOrigin::Carved);
    EXPECT_GT(carvedOnly, 0u);
}

INSTANTIATE_TEST_SUITE_P(Images, FatNamesTest, ::testing::Values("fat12", "fat16", "fat32"),
                         [](const auto& info) { return std::string(info.param); });

// A file known by name whose first sector cannot be read (a failing card) is typed by its
// name's extension when the user looks for that kind, and listed with its unreadable
// bytes; a file whose first bytes read is typed by them alone.
struct FirstSectorCase {
    const char* label;
    const char* path;
    bool unreadable;   // the first sector fails; otherwise it reads as zeros
    int row;           // the one kind looked for
    bool listed;
};

std::ostream& operator<<(std::ostream& out, const FirstSectorCase& c)
{
    return out << c.label;
}

class FirstSectorTest : public ::testing::TestWithParam<FirstSectorCase> {};

// Works in two passes: a scan of the sound image gives the file's first byte offset and its
// content, then a second scan runs on a device where that first sector fails or reads as zeros.
TEST_P(FirstSectorTest, TypedByTheNameOnlyWhenTheFirstBytesCannotBeRead)
{
    const FirstSectorCase& c = GetParam();
    const auto path = FatFixtures() / "names_fat16.img";
    uint64_t at = 0;
    Bytes want;
    {
        auto sound = OpenImage(path);
        ASSERT_TRUE(sound);
        uint32_t found = 0;
        ASSERT_TRUE(sound->Scan(nullptr, found));
        for (CFSFile* file : AllFiles(*sound))
            if (PathOf(*file) == c.path) {
                at = file->m_extents.front().offset;
                want = ReadContentOf(*file);
            }
    }
    ASSERT_GT(at, 0u);
    // The file must be longer than the 512 bytes blanked next, or the fill would run past its end.
    ASSERT_GT(want.size(), 512u);
    // An unreadable sector is delivered as zeros, so the content expected later starts with 512 of
    // them.
    std::fill_n(want.begin(), 512, 0);

    Bytes image = ReadFileBytes(path);
    if (!c.unreadable)
        std::fill_n(image.begin() + std::ptrdiff_t(at), 512, 0);
    auto device = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(image));
    if (c.unreadable)
        device->FailRange(at, 512);
    std::unique_ptr<CLogicalDriver> driver = RecogniseVolume(device, "card.img", "", "card", DRIVE_REMOVABLE);
    ASSERT_TRUE(driver);
    driver->m_typeSelection.SetAll(false);
    driver->m_typeSelection.SetRow(c.row, true);
    CRecordingObserver sink;
    uint32_t found = 0;
    ASSERT_TRUE(driver->Scan(&sink, found));

    CFSFile* file = nullptr;
    for (CFSFile* each : AllFiles(*driver))
        if (PathOf(*each) == c.path)
            file = each;
    ASSERT_EQ(file != nullptr, c.listed);
    if (!file)
        return;
    EXPECT_EQ(file->GetType(), "JPG");
    // Checked before this test reads the content, so the count comes from the scan itself.
    EXPECT_EQ(file->UnreadableBytes(), 512u);
    EXPECT_EQ(std::count(sink.m_found.begin(), sink.m_found.end(), file), 1);
    EXPECT_EQ(ReadContentOf(*file), want);
}

// The first three fail the first sector while JPG is looked for, so the extension decides. With
// PNG looked for, the .JPG extension does not match and the file stays out. In the last case the
// sector reads as zeros: those bytes are no JPEG, and the name is not asked.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstSectorTest,
    ::testing::Values(FirstSectorCase{"live", "DCIM/100CANON/IMG_0001.JPG", true, ROW_JPG, true},
                      FirstSectorCase{"deleted", "DCIM/100CANON/_MG_0002.JPG", true, ROW_JPG, true},
                      FirstSectorCase{"long_name", "Ferien/Sommer été 2024/Strand am Meer – Tag 1.jpg", true, ROW_JPG,
                                      true},
                      FirstSectorCase{"kind_not_looked_for", "DCIM/100CANON/IMG_0001.JPG", true, ROW_PNG, false},
                      FirstSectorCase{"readable_but_no_jpeg", "DCIM/100CANON/IMG_0001.JPG", false, ROW_JPG, false}),
    [](const auto& info) { return std::string(info.param.label); });

// Saving rebuilds each file's path below the destination, so a name already taken there by a link
// or a file is met on the way. Files below it must fail one by one while the others are still
// saved.
TEST(FatNames, SavingKeepsTheFoldersAndNeverFollowsALinkInTheWay)
{
    auto driver = OpenImage(FatFixtures() / "names_fat16.img");
    ASSERT_TRUE(driver);
    uint32_t found = 0;
    ASSERT_TRUE(driver->Scan(nullptr, found));
    CTempFolder dest, outside;
    // A link where the card's "Ferien" folder would go must not be written through.
    std::error_code linkError;
    // The error_code form does not throw, so a platform that makes no links can take the branch
    // below.
    std::filesystem::create_directory_symlink(outside.Path(), dest.Path() / "Ferien", linkError);
#ifdef _WIN32
    // Wine makes no links: a file in the way stands for one, and must stay as it is.
    if (linkError)
        std::ofstream(dest.Path() / "Ferien") << "in the way";
#else
    ASSERT_FALSE(linkError) << linkError.message();
#endif

    const std::vector<CFSFile*> files = AllFiles(*driver);
    CRecordingObserver observer;
    const SaveBatchResult batch = SaveBatch(files, dest.Path().string() + "/", false, &observer);
    ASSERT_EQ(batch.outcomes.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(PathOf(*files[i]));
        const std::filesystem::path saved = dest.Path() / PathOf(*files[i]);
        if (PathOf(*files[i]).rfind("Ferien/", 0) == 0) {
            EXPECT_EQ(batch.outcomes[i].result, SaveResult::Failed);
            EXPECT_EQ(batch.outcomes[i].reason, SaveReason::CannotCreate);
            continue;
        }
        ASSERT_EQ(batch.outcomes[i].result, SaveResult::Saved);
        EXPECT_EQ(ReadFileBytes(saved), ReadContentOf(*files[i]));
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside.Path()));
    EXPECT_TRUE(std::filesystem::exists(dest.Path() / "DCIM/100CANON/IMG_0001.JPG"));
}

// ---- Damaged volumes -------------------------------------------------------------------

// A copy of the FAT16 names image to damage: its entries are found by their short names.
class CDamagedImage {
public:
    explicit CDamagedImage(const CTempFolder& folder)
        : m_path(folder.Path() / "damaged.img"), m_bytes(ReadFileBytes(FatFixtures() / "names_fat16.img"))
    {
        // The boot sector's numbers are little-endian: the bytes 00 02 at offset 11 give 512 bytes
        // per sector. SetFat needs these four values to find the table.
        m_bytesPerSector = uint32_t(m_bytes[11] | m_bytes[12] << 8);
        m_reserved = uint32_t(m_bytes[14] | m_bytes[15] << 8);
        m_fatCount = m_bytes[16];
        m_fatSectors = uint32_t(m_bytes[22] | m_bytes[23] << 8);
    }

    // The offset of the short entry with these 11 bytes (0xE5 first for a deleted one).
    size_t Entry(const std::string& name11) const
    {
        const Bytes name(name11.begin(), name11.end());
        // The first match in the whole image counts. Entries hold the name without a dot and
        // padded with spaces.
        const auto it = std::search(m_bytes.begin(), m_bytes.end(), name.begin(), name.end());
        EXPECT_NE(it, m_bytes.end()) << name11;
        return size_t(it - m_bytes.begin());
    }
    uint32_t FirstCluster(size_t entry) const { return uint32_t(m_bytes[entry + 26] | m_bytes[entry + 27] << 8); }
    void SetFirstCluster(size_t entry, uint16_t cluster) { Put16(entry + 26, cluster); }
    void SetSize(size_t entry, uint32_t size)
    {
        Put16(entry + 28, uint16_t(size));
        Put16(entry + 30, uint16_t(size >> 16));
    }
    // Both copies of the table.
    void SetFat(uint32_t cluster, uint16_t value)
    {
        // A FAT16 table has two bytes for each cluster. With one reserved sector of 512 bytes,
        // cluster 5 would have its entry in the first copy at 512 + 10 = 522, and in the second
        // one table length further on. Changing every copy leaves no sound one to read instead.
        for (uint32_t copy = 0; copy < m_fatCount; ++copy)
            Put16((m_reserved + copy * m_fatSectors) * m_bytesPerSector + cluster * 2, value);
    }
    // Changes stay in memory until this call, so damage must be done before it. The returned
    // reference lives only as long as this object.
    const std::filesystem::path& Write()
    {
        WriteSparseImage(m_path, m_bytes.size(), {{0, m_bytes}});
        return m_path;
    }

private:
    void Put16(size_t at, uint16_t value)
    {
        m_bytes[at] = uint8_t(value);
        m_bytes[at + 1] = uint8_t(value >> 8);
    }

    std::filesystem::path m_path;
    Bytes m_bytes;
    uint32_t m_bytesPerSector = 0, m_reserved = 0, m_fatCount = 0, m_fatSectors = 0;
};

struct DamageCase {
    const char* name;
    std::function<void(CDamagedImage&)> damage;
    const char* path;   // the file the damage touches
    bool listed;        // whether it is still listed (cut to what its chain holds)
};

class FatDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(FatDamageTest, ScanEndsCleanlyAndReadsOnlyTheVolume)
{
    const DamageCase& c = GetParam();
    CTempFolder folder;
    CDamagedImage image(folder);
    c.damage(image);
    const auto path = image.Write();
    auto driver = OpenImage(path);
    ASSERT_TRUE(driver);
    uint32_t found = 0;
    ASSERT_TRUE(driver->Scan(nullptr, found));

    const uint64_t imageBytes = std::filesystem::file_size(path);
    bool listed = false;
    for (CFSFile* file : AllFiles(*driver)) {
        uint64_t extentBytes = 0;
        for (const ByteExtent& extent : file->m_extents) {
            EXPECT_LE(extent.offset + extent.length, imageBytes) << PathOf(*file);
            extentBytes += extent.length;
        }
        EXPECT_LE(file->m_nSize, extentBytes) << PathOf(*file);
        listed = listed || PathOf(*file) == c.path;
    }
    EXPECT_EQ(listed, c.listed);
    // The undamaged files are all still there.
    std::set<std::string> paths;
    for (CFSFile* file : AllFiles(*driver))
        paths.insert(PathOf(*file));
    EXPECT_TRUE(paths.count("NEW.JPG"));
}

// For a live file the first cluster decides. With a usable one the file stays listed, cut to what
// its chain yields, even if its size is 0xFFFFFFF0 or the chain goes wrong after that cluster;
// with a first cluster of 0xFFF0 there is nothing to read and the file is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, FatDamageTest,
    ::testing::Values(
        DamageCase{"ChainLoopsBackOnItself",
                   [](CDamagedImage& image) {
                       // The first cluster's table entry names that same cluster, so following the
                       // chain would never reach an end mark.
                       const uint32_t first = image.FirstCluster(image.Entry("FRAG_D  JPG"));
                       image.SetFat(first, uint16_t(first));
                   },
                   "DCIM/100CANON/FRAG_D.JPG", true},
        DamageCase{"FolderPointsBackAtItsParent",
                   [](CDamagedImage& image) {
                       // The folder's entry now leads to the cluster that holds the entry itself,
                       // so 100CANON would contain 100CANON again without end, and its pictures
                       // are no longer reached through it.
                       const uint32_t dcim = image.FirstCluster(image.Entry("DCIM       "));
                       image.SetFirstCluster(image.Entry("100CANON   "), uint16_t(dcim));
                   },
                   "DCIM/100CANON/IMG_0001.JPG", false},
        DamageCase{"LiveSizeBeyondTheVolume",
                   [](CDamagedImage& image) { image.SetSize(image.Entry("IMG_0001JPG"), 0xFFFFFFF0u); },
                   "DCIM/100CANON/IMG_0001.JPG", true},
        DamageCase{"DeletedSizeBeyondTheVolume",
                   [](CDamagedImage& image) { image.SetSize(image.Entry("\xE5MG_0002JPG"), 0xFFFFFFF0u); },
                   "DCIM/100CANON/IMG_0002.JPG", false},
        DamageCase{"FirstClusterPastTheEnd",
                   [](CDamagedImage& image) { image.SetFirstCluster(image.Entry("IMG_0001JPG"), 0xFFF0); },
                   "DCIM/100CANON/IMG_0001.JPG", false},
        DamageCase{"ChainPointsOutsideTheVolume",
                   [](CDamagedImage& image) {
                       // The chain breaks right after a sound first cluster, which is why the file
                       // is still listed.
                       image.SetFat(image.FirstCluster(image.Entry("IMG_0001JPG")), 0xFFF0);
                   },
                   "DCIM/100CANON/IMG_0001.JPG", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Entry names -------------------------------------------------------------------------

TEST(FatEntryNames, ChecksumGivesBackTheLostFirstByteOfADeletedName)
{
    for (const char* name : {"IMG_0001JPG", "DSC00042NEF", "A          ", "~1234567TXT"}) {
        uint8_t bytes[11];
        std::memcpy(bytes, name, 11);
        const uint8_t checksum = ShortNameChecksum(bytes);
        // The checksum is taken before the first byte is replaced by the deletion mark. With the
        // other ten bytes known, each first byte gives a different checksum, so exactly one value
        // fits.
        bytes[0] = FAT_ENTRY_DELETED;
        EXPECT_EQ(FirstByteForChecksum(bytes, checksum), uint8_t(name[0])) << name;
    }
}

struct NameCase {
    const char* raw11;
    // Bit 0x08 puts the name in lower case and 0x10 the extension; 0x18 does both.
    uint8_t caseFlags;
    OemCodePage page;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c)
{
    return out << c.text;
}

class ShortNameTextTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ShortNameTextTest, ReadsAsTheSystemsShowIt)
{
    EXPECT_EQ(ShortNameText(reinterpret_cast<const uint8_t*>(GetParam().raw11), GetParam().caseFlags,
                            GetParam().page),
              GetParam().text);
}

constexpr OemCodePage k437 = OemCodePage::Cp437;
constexpr OemCodePage k850 = OemCodePage::Cp850;

// A raw 0x05 in first place is read as 0xE5, which is a small sigma in code page 437 and an O with
// tilde in 850; 0x9D is the yen sign in the one and an O with stroke in the other. With the flags
// 0x18, 0x8E stays a capital A umlaut while RGER becomes rger. The literals are split after 0x05
// because the hex escape would otherwise take the B and C that follow as further digits.
INSTANTIATE_TEST_SUITE_P(Names, ShortNameTextTest,
                         ::testing::Values(NameCase{"IMG_0001JPG", 0, k437, "IMG_0001.JPG"},
                                           NameCase{"README     ", 0, k437, "README"},
                                           NameCase{"README  TXT", 0x18, k437, "readme.txt"},
                                           // 0x05 stands for 0xE5 as first byte only
                                           NameCase{"\x05" "BC     JPG", 0, k437, "\xCF\x83" "BC.JPG"},
                                           NameCase{"\x05" "BC     JPG", 0, k850, "\xC3\x95" "BC.JPG"},
                                           NameCase{"A\x05      JPG", 0, k437, "A\x05.JPG"},
                                           NameCase{"CAF\x82    JPG", 0, k437, "CAF\xC3\xA9.JPG"},
                                           // the lower-case flags leave letters beyond ASCII alone
                                           NameCase{"\x8e" "RGER   TXT", 0x18, k437, "\xC3\x84rger.txt"},
                                           // the bytes where 437 and 850 differ
                                           NameCase{"\x9dRE     JPG", 0, k437, "\xC2\xA5RE.JPG"},
                                           NameCase{"\x9dRE     JPG", 0, k850, "\xC3\x98RE.JPG"},
                                           NameCase{"\xe1\xb0\xff     \xd1  ", 0, k437, "\xC3\x9F\xE2\x96\x91\xC2\xA0.\xE2\x95\xA4"},
                                           NameCase{"\xe1\xb0\xff     \xd1  ", 0, k850, "\xC3\x9F\xE2\x96\x91\xC2\xA0.\xC3\x90"}));

TEST(FatEntryNames, Utf16BecomesUtf8AndBrokenSurrogatesAreReplaced)
{
    EXPECT_EQ(Utf16ToUtf8({0x00DC, 'b', 0x00E6}), "\xC3\x9C" "b" "\xC3\xA6");
    // The pair joins to 0x10000 + (0x3D << 10) + 0xF7 = 0x1F4F7, which takes four bytes in UTF-8.
    EXPECT_EQ(Utf16ToUtf8({0xD83D, 0xDCF7}), "\xF0\x9F\x93\xB7");   // a camera emoji
    // A high surrogate with no low one after it becomes U+FFFD, and the letter behind it is kept.
    EXPECT_EQ(Utf16ToUtf8({'a', 0xD83D, 'b'}), "a\xEF\xBF\xBD" "b");
}

TEST(FatEntryNames, DatesThatAreNoDatesGiveNoTime)
{
    EXPECT_EQ(FATTimeToUnix(0, 0), 0);
    EXPECT_EQ(FATTimeToUnix(uint16_t((44 << 9) | (13 << 5) | 1), 0), 0);   // month 13
    // Year 1980 + 44, month 5, day 1, at 10:20:30, since the low five bits count seconds in steps
    // of two.
    EXPECT_GT(FATTimeToUnix(uint16_t((44 << 9) | (5 << 5) | 1), uint16_t((10 << 11) | (20 << 5) | 15)), 0);
}

struct SafeNameCase {
    const char* name;
    const char* safe;
};

// Windows reserves these (":" would write into a stream of a file "a"); Linux takes them.
#ifdef _WIN32
constexpr SafeNameCase RESERVED_CHARACTERS{"a:b?<c>.jpg", "a_b__c_.jpg"};
#else
constexpr SafeNameCase RESERVED_CHARACTERS{"a:b?<c>.jpg", "a:b?<c>.jpg"};
#endif

class SafeFileNameTest : public ::testing::TestWithParam<SafeNameCase> {};

TEST_P(SafeFileNameTest, ANameFromTheVolumeIsOneNameInAFolder)
{
    EXPECT_EQ(SafeFileName(GetParam().name), GetParam().safe);
}

// Slash and backslash are replaced on every system, as are the tab and 0x7F, with one underscore
// for each. Two dots, one dot and the empty name would lead to a folder and not to a file, so each
// becomes a single underscore. Letters beyond ASCII pass unchanged.
INSTANTIATE_TEST_SUITE_P(Names, SafeFileNameTest,
                         ::testing::Values(SafeNameCase{"IMG_0001.JPG", "IMG_0001.JPG"},
                                           SafeNameCase{"a/b.jpg", "a_b.jpg"}, SafeNameCase{"..", "_"},
                                           SafeNameCase{".", "_"}, SafeNameCase{"", "_"},
                                           SafeNameCase{"tab\there\x7f.jpg", "tab_here_.jpg"},
                                           SafeNameCase{"back\\slash", "back_slash"},
                                           RESERVED_CHARACTERS,
                                           SafeNameCase{"Überfahrt.jpg", "Überfahrt.jpg"}));

} // namespace
