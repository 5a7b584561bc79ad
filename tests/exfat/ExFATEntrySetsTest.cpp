// The exFAT readers on crafted bytes: the boot region's checks and checksum, entry sets
// live, deleted and damaged, names and time stamps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "exfat/ExFATBootSector.h"
#include "exfat/ExFATEntrySets.h"
#include "tests/TestFolders.h"
#include "tests/support/Bytes.h"

namespace {

// ---------------------------------------------------------------------------------------
// Boot region

constexpr uint32_t kSector = 512;

// A boot region of 12 sectors for a 64 MiB volume with 32 KiB clusters, checksum included.
Bytes BootRegion()
{
    // The region starts as zeros, and the checks depend on that: the must-be-zero range that
    // begins at byte 11 passes because nothing below writes into it.
    Bytes region(kSector * EXFAT_BOOT_REGION_SECTORS, 0);
    region[0] = 0xEB;
    region[1] = 0x76;
    region[2] = 0x90;
    PutText(region, 3, "EXFAT   ");
    // 131,072 sectors of 512 bytes make the 64 MiB.
    PutLE64(region, 72, 131072);    // volume length (sectors)
    PutLE32(region, 80, 2048);      // FAT offset
    PutLE32(region, 84, 32);        // FAT length: 4,096 entries
    PutLE32(region, 88, 4096);      // cluster heap offset
    // The heap fills the volume to its last sector: (131,072 - 4,096) / 64 sectors per cluster =
    // 1,984. Clusters are numbered from 2, so the highest is 1,985.
    PutLE32(region, 92, 1984);      // clusters
    PutLE32(region, 96, 5);         // root directory cluster
    PutLE16(region, 104, 0x0100);
    region[108] = 9;                // 512-byte sectors
    region[109] = 6;                // 64 sectors per cluster
    region[110] = 1;
    PutLE16(region, 510, 0xAA55);
    // Sectors 1 to 8 are the extended boot sectors, each with its signature in its last four
    // bytes. Sector 0 has its own two-byte signature at 510; sectors 9 and 10 stay zero.
    for (uint32_t s = 1; s <= 8; ++s)
        PutLE32(region, s * kSector + kSector - 4, 0xAA550000);
    // Sector 11, the checksum sector, is still zero at this point. A test has to call SealChecksum
    // before it expects the region to be accepted.
    return region;
}

// Computes the sum over the sectors before the checksum sector and repeats it through that whole
// sector, 512 / 4 = 128 times. Call it after the last change to the region, since a later change
// to a summed byte leaves the copies stale.
void SealChecksum(Bytes& region)
{
    const uint32_t sum = ExFATBootChecksum(region.data(), kSector);
    for (uint32_t at = 0; at < kSector; at += 4)
        PutLE32(region, EXFAT_CHECKSUMMED_SECTORS * kSector + at, sum);
}

TEST(ExFATBootRegion, AWellFormedRegionIsAccepted)
{
    Bytes region = BootRegion();
    SealChecksum(region);
    EXPECT_EQ(CheckExFATBootRegion(region.data(), region.size()), "");
    EXPECT_TRUE(LooksLikeExFATBootSector(region.data()));
    const ExFATBootSector boot = ExFATBootSector::Parse(region.data());
    EXPECT_EQ(boot.ClusterBytes(), 32768u);
    EXPECT_EQ(boot.HighestCluster(), 1985u);
}

TEST(ExFATBootRegion, TheFlagsAndPercentInUseAreLeftOutOfTheChecksum)
{
    Bytes region = BootRegion();
    SealChecksum(region);
    // Both bytes change after the sealing and the region is not sealed again, so acceptance shows
    // that the sum skips them. A mounted volume may update these fields without rewriting the
    // checksum sector.
    region[106] = 0x02;   // volume dirty
    region[112] = 57;     // percent in use
    EXPECT_EQ(CheckExFATBootRegion(region.data(), region.size()), "");
}

struct BootFault {
    const char* name;
    size_t offset;
    uint64_t value;
    // 1 and 4 are told apart by the test; any other width is written as 8 bytes.
    int width;               // bytes written at offset
    // True lets a fault get past the checksum, so that the refusal comes from the check on the
    // field itself. False leaves the old sum in place, and the mismatch is then the expected
    // reason.
    bool resealed;           // the checksum is computed again after the change
    const char* reason;      // a word of the refusal
};

// GoogleTest finds this overload by argument lookup and prints the row's name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const BootFault& f, std::ostream* out)
{
    *out << f.name;
}

class ExFATBootFaultTest : public ::testing::TestWithParam<BootFault> {};

TEST_P(ExFATBootFaultTest, IsRefusedWithItsReason)
{
    const BootFault& f = GetParam();
    Bytes region = BootRegion();
    SealChecksum(region);
    if (f.width == 1)
        region[f.offset] = uint8_t(f.value);
    else if (f.width == 4)
        PutLE32(region, f.offset, uint32_t(f.value));
    else
        PutLE64(region, f.offset, f.value);
    // Sealing has to follow the change; done before it, the rows marked resealed could be refused
    // for their checksum instead of their own fault.
    if (f.resealed)
        SealChecksum(region);
    const std::string refusal = CheckExFATBootRegion(region.data(), region.size());
    // An accepted region gives an empty string, in which no reason can be found, so a fault that
    // slips through fails here too.
    EXPECT_NE(refusal.find(f.reason), std::string::npos) << refusal;
}

// The numbers sit just past a limit of the good region. The FAT covers sectors 2048 to 2079, so a
// heap at 2060 overlaps it. A FAT of one sector holds 128 entries, too few for 1,984 clusters.
// Shifts 9 + 17 give clusters of 2^26 bytes, 64 MiB. With a volume of 100,000 sectors the heap,
// which ends at 131,072, runs over. Root cluster 1986 is one above the highest, and 1 is one below
// the lowest.
INSTANTIATE_TEST_SUITE_P(
    Table, ExFATBootFaultTest,
    ::testing::Values(BootFault{"fat_name", 3, 'F', 1, true, "EXFAT"},
                      BootFault{"bpb_left_in_must_be_zero", 11, 0x02, 1, true, "must-be-zero"},
                      BootFault{"no_signature", 510, 0, 1, true, "signature"},
                      BootFault{"sector_shift_8", 108, 8, 1, true, "sector size"},
                      BootFault{"sector_shift_13", 108, 13, 1, true, "sector size"},
                      BootFault{"cluster_64_mib", 109, 17, 1, true, "32 MiB"},
                      BootFault{"three_fats", 110, 3, 1, true, "allocation tables"},
                      BootFault{"no_clusters", 92, 0, 4, true, "cluster count"},
                      BootFault{"fat_in_boot_region", 80, 12, 4, true, "allocation table"},
                      BootFault{"fat_too_short", 84, 1, 4, true, "allocation table"},
                      BootFault{"heap_over_fat", 88, 2060, 4, true, "overlaps"},
                      BootFault{"heap_past_volume", 72, 100000, 8, true, "past the end"},
                      BootFault{"root_past_heap", 96, 1986, 4, true, "root directory"},
                      BootFault{"root_cluster_1", 96, 1, 4, true, "root directory"},
                      // A byte of the boot code or of an extended boot sector changes
                      // without the checksum sector: the region is damaged.
                      BootFault{"boot_code_changed", 200, 0x42, 1, false, "checksum"},
                      BootFault{"extended_sector_changed", 3 * kSector + 17, 0x42, 1, false, "checksum"},
                      BootFault{"checksum_sector_changed", 11 * kSector + 300, 0x42, 1, false, "checksum"}),
    [](const ::testing::TestParamInfo<BootFault>& info) { return std::string(info.param.name); });

TEST(ExFATBootRegion, ARegionCutShortIsRefused)
{
    Bytes region = BootRegion();
    SealChecksum(region);
    // Eleven sectors hold everything but the checksum sector; 100 bytes are not even one whole
    // boot sector.
    EXPECT_NE(CheckExFATBootRegion(region.data(), 11 * kSector), "");
    EXPECT_NE(CheckExFATBootRegion(region.data(), 100), "");
}

// ---------------------------------------------------------------------------------------
// Entry sets

struct SetFields {
    std::u16string name = u"DSC00001.JPG";
    uint16_t attributes = 0x20;
    bool deleted = false;
    bool noFatChain = true;
    uint32_t firstCluster = 7;
    // Bytes of the file that were really written; it may be smaller than dataLength, which is the
    // file's full size.
    uint64_t validDataLength = 140346;
    uint64_t dataLength = 140346;
    uint32_t modifiedStamp = 0;
    uint8_t modifiedTenMs = 0;
    // Bit 7 says that the offset is valid; the low seven bits are a signed count of quarter hours.
    // Zero therefore means no offset, not UTC.
    uint8_t modifiedUtcOffset = 0;
};

// The entries of one set, checksum included; a deleted set has its in-use bits cleared
// after the checksum was made, as deleting does.
Bytes EntrySet(const SetFields& fields)
{
    // Each name entry holds 15 UTF-16 units, rounded up: 12 units need (12 + 14) / 15 = 1 entry,
    // 16 need 2. An empty name gets none.
    const size_t nameEntries = (fields.name.size() + 14) / 15;
    const size_t entries = 2 + nameEntries;
    Bytes set(entries * EXFAT_ENTRY_BYTES, 0);
    set[0] = 0x85;
    // The count leaves out the File entry itself: a set of three entries stores 2.
    set[1] = uint8_t(entries - 1);
    PutLE16(set, 4, fields.attributes);
    PutLE32(set, 12, fields.modifiedStamp);
    set[21] = fields.modifiedTenMs;
    set[23] = fields.modifiedUtcOffset;
    Bytes::iterator stream = set.begin() + EXFAT_ENTRY_BYTES;
    stream[0] = 0xC0;
    // Bit 0 marks that clusters can be allocated; bit 1 says they are consecutive and the FAT is
    // not to be followed.
    stream[1] = uint8_t(0x01 | (fields.noFatChain ? 0x02 : 0));
    // Counted in UTF-16 units, so a character outside the basic plane counts as two.
    stream[3] = uint8_t(fields.name.size());
    PutLE64(set, EXFAT_ENTRY_BYTES + 8, fields.validDataLength);
    PutLE32(set, EXFAT_ENTRY_BYTES + 20, fields.firstCluster);
    PutLE64(set, EXFAT_ENTRY_BYTES + 24, fields.dataLength);
    for (size_t i = 0; i < nameEntries; ++i) {
        const size_t at = (2 + i) * EXFAT_ENTRY_BYTES;
        set[at] = 0xC1;
        for (size_t k = 0; k < 15 && i * 15 + k < fields.name.size(); ++k)
            PutLE16(set, at + 2 + 2 * k, fields.name[i * 15 + k]);
    }
    // The sum covers the whole set, so it comes after all the other fields are filled in.
    PutLE16(set, 2, ExFATEntrySetChecksum(set.data(), entries));
    // Clearing bit 7 turns 0x85, 0xC0 and 0xC1 into 0x05, 0x40 and 0x41. The stored sum still
    // belongs to the live values, so a reader must allow for the cleared bits when it verifies a
    // deleted set.
    if (fields.deleted)
        for (size_t i = 0; i < entries; ++i)
            set[i * EXFAT_ENTRY_BYTES] &= 0x7F;
    return set;
}

// Joins the parts and fills up to padTo with zeros, which a directory reader takes as the end of
// the directory. Parts longer than padTo are kept whole.
Bytes Concat(std::initializer_list<Bytes> parts, size_t padTo = 0)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    if (all.size() < padTo)
        all.resize(padTo, 0);
    return all;
}

TEST(ExFATEntrySets, LiveAndDeletedSetsAreReadInDirectoryOrder)
{
    SetFields live;
    SetFields deleted;
    deleted.name = u"DSC00002.JPG";
    deleted.deleted = true;
    deleted.noFatChain = false;
    deleted.firstCluster = 30;
    SetFields folder;
    folder.name = u"100MSDCF";
    folder.attributes = EXFAT_ATTR_DIRECTORY;
    const Bytes dir = Concat({EntrySet(live), EntrySet(deleted), EntrySet(folder)}, 4096);

    const ExFATDirectoryListing listing = ParseExFATDirectory(dir.data(), dir.size());
    ASSERT_EQ(listing.sets.size(), 3u);
    EXPECT_EQ(listing.damagedSets, 0u);
    EXPECT_EQ(listing.sets[0].name, "DSC00001.JPG");
    EXPECT_TRUE(listing.sets[0].inUse);
    EXPECT_TRUE(listing.sets[0].noFatChain);
    EXPECT_EQ(listing.sets[0].firstCluster, 7u);
    EXPECT_EQ(listing.sets[0].dataLength, 140346u);
    EXPECT_EQ(listing.sets[1].name, "DSC00002.JPG");
    EXPECT_FALSE(listing.sets[1].inUse);
    EXPECT_FALSE(listing.sets[1].noFatChain);
    // The first set takes entries 0 to 2 (File, stream, one name), so the second begins at 3.
    EXPECT_EQ(listing.sets[1].entryIndex, 3u);
    EXPECT_TRUE(listing.sets[2].IsDirectory());
}

TEST(ExFATEntrySets, LongAndNonAsciiNamesComeOutAsUtf8)
{
    SetFields fields;
    // The name is 34 units long, split 15 + 15 + 4; the surrogate pair fills the last two units of
    // the second entry.
    fields.name = u"Ünïcödé 写真 with a long name \U0001F4F7.jpg";   // 3 name entries, one surrogate pair
    const Bytes dir = Concat({EntrySet(fields)}, 1024);
    const ExFATDirectoryListing listing = ParseExFATDirectory(dir.data(), dir.size());
    ASSERT_EQ(listing.sets.size(), 1u);
    EXPECT_EQ(listing.sets[0].name, "Ünïcödé 写真 with a long name \U0001F4F7.jpg");
}

TEST(ExFATEntrySets, TheEndOfDirectoryEntryEndsTheReading)
{
    const Bytes dir = Concat({EntrySet({}), Bytes(EXFAT_ENTRY_BYTES, 0), EntrySet({})}, 1024);
    EXPECT_EQ(ParseExFATDirectory(dir.data(), dir.size()).sets.size(), 1u);
}

TEST(ExFATEntrySets, TheRootsLabelBitmapAndUpcaseEntries)
{
    Bytes label(EXFAT_ENTRY_BYTES, 0);
    label[0] = 0x83;
    label[1] = 6;
    const std::u16string text = u"CAMÉRA";
    for (size_t k = 0; k < text.size(); ++k)
        PutLE16(label, 2 + 2 * k, text[k]);
    Bytes bitmap(EXFAT_ENTRY_BYTES, 0);
    bitmap[0] = 0x81;
    PutLE32(bitmap, 20, 2);
    // One bit per cluster: 248 bytes cover the 1,984 clusters of the volume in BootRegion.
    PutLE64(bitmap, 24, 248);
    Bytes upcase(EXFAT_ENTRY_BYTES, 0);
    upcase[0] = 0x82;
    PutLE32(upcase, 20, 3);
    PutLE64(upcase, 24, 5836);
    const Bytes dir = Concat({label, bitmap, upcase, EntrySet({})}, 1024);
    const ExFATDirectoryListing listing = ParseExFATDirectory(dir.data(), dir.size());
    EXPECT_TRUE(listing.hasLabel);
    EXPECT_EQ(listing.label, "CAMÉRA");
    EXPECT_EQ(listing.bitmapCluster, 2u);
    EXPECT_EQ(listing.bitmapBytes, 248u);
    EXPECT_EQ(listing.upcaseCluster, 3u);
    EXPECT_EQ(listing.sets.size(), 1u);
}

// A damaged set is passed over and counted; the good set after it is still read.
struct SetFault {
    const char* name;
    // Changes the finished set in place. The checksum is not made again afterwards.
    void (*damage)(Bytes& set);
};

void PrintTo(const SetFault& f, std::ostream* out)
{
    *out << f.name;
}

class ExFATSetFaultTest : public ::testing::TestWithParam<SetFault> {};

TEST_P(ExFATSetFaultTest, IsPassedOverAndTheNextSetIsRead)
{
    SetFields first;
    first.name = u"BROKEN.JPG";
    Bytes broken = EntrySet(first);
    GetParam().damage(broken);
    SetFields second;
    second.name = u"GOOD.JPG";
    const Bytes dir = Concat({broken, EntrySet(second)}, 2048);
    const ExFATDirectoryListing listing = ParseExFATDirectory(dir.data(), dir.size());
    // A lower bound, because the leftover entries of a broken set may be counted as well. What
    // matters is that reading picks up again at the good set.
    EXPECT_GE(listing.damagedSets, 1u);
    ASSERT_EQ(listing.sets.size(), 1u);
    EXPECT_EQ(listing.sets[0].name, "GOOD.JPG");
}

// A set needs at least 2 secondaries, a stream and one name, and at most 18, since 255 units fill
// 17 name entries. A name length of 16 needs two name entries where the set has one. The last row
// differs from a properly deleted set in that its secondaries keep their in-use bits.
INSTANTIATE_TEST_SUITE_P(
    Table, ExFATSetFaultTest,
    ::testing::Values(
        SetFault{"checksum", [](Bytes& s) { s[2] ^= 0x01; }},
        SetFault{"size_changed_after_the_checksum", [](Bytes& s) { s[EXFAT_ENTRY_BYTES + 24] ^= 0x10; }},
        SetFault{"secondary_count_1", [](Bytes& s) { s[1] = 1; }},
        SetFault{"secondary_count_19", [](Bytes& s) { s[1] = 19; }},
        SetFault{"no_stream_first", [](Bytes& s) { s[EXFAT_ENTRY_BYTES] = 0xC1; }},
        SetFault{"name_longer_than_its_entries", [](Bytes& s) { s[EXFAT_ENTRY_BYTES + 3] = 16; }},
        SetFault{"name_length_0", [](Bytes& s) { s[EXFAT_ENTRY_BYTES + 3] = 0; }},
        // A deleted File entry whose later slots were reused by a live set.
        SetFault{"deleted_primary_live_secondaries", [](Bytes& s) { s[0] = 0x05; }}),
    [](const ::testing::TestParamInfo<SetFault>& info) { return std::string(info.param.name); });

TEST(ExFATEntrySets, ASetThatRunsPastTheDirectoryIsPassedOver)
{
    SetFields fields;
    const Bytes set = EntrySet(fields);
    // The directory ends in the middle of the set.
    const ExFATDirectoryListing listing = ParseExFATDirectory(set.data(), 2 * EXFAT_ENTRY_BYTES);
    EXPECT_TRUE(listing.sets.empty());
    EXPECT_EQ(listing.damagedSets, 1u);
    // A secondary count of 18 from the last entry of a directory full of deleted name
    // entries.
    Bytes dir(1024, 0);
    // With no zero type byte in the buffer, reading goes on to the last of the 32 slots. The stray
    // name entries must not count as damaged sets.
    for (size_t at = 0; at < dir.size(); at += EXFAT_ENTRY_BYTES)
        dir[at] = 0x41;
    std::copy(set.begin(), set.begin() + EXFAT_ENTRY_BYTES, dir.end() - EXFAT_ENTRY_BYTES);
    // The File entry sits in slot 31, so 18 secondaries would reach slot 49, far outside the 1,024
    // bytes.
    dir[dir.size() - EXFAT_ENTRY_BYTES + 1] = 18;
    EXPECT_EQ(ParseExFATDirectory(dir.data(), dir.size()).damagedSets, 1u);
}

TEST(ExFATEntryNames, UnpairedSurrogatesBecomeReplacementCharacters)
{
    Bytes chars(6, 0);
    PutLE16(chars, 0, 0xD800);   // high surrogate followed by a plain letter
    PutLE16(chars, 2, 'A');
    PutLE16(chars, 4, 0xDC00);   // a lone low surrogate
    // The count of 3 is in UTF-16 units, not bytes. The literal is split because "A" is a hex
    // digit and would otherwise be read as part of the \xBD escape.
    EXPECT_EQ(Utf16LeToUtf8(chars.data(), 3), "\xEF\xBF\xBD" "A" "\xEF\xBF\xBD");
}

// ---------------------------------------------------------------------------------------
// Time stamps

uint32_t Stamp(int year, int month, int day, int hour, int minute, int second)
{
    // Seconds are stored in steps of two, so an odd second is lost here and has to come from the
    // 10 ms field. Fields are not checked: month 13 fits its four bits and reaches the reader
    // unchanged.
    return uint32_t((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second / 2);
}

struct TimeCase {
    const char* name;
    uint32_t stamp;
    uint8_t tenMs;
    uint8_t utcOffset;
    // 0 where the stamp is empty or not a real date.
    int64_t expected;
};

void PrintTo(const TimeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExFATTimeTest : public ::testing::TestWithParam<TimeCase> {
protected:
    // Stamps without an offset are local time: the table is written for UTC+1 (CET).
    void SetUp() override
    {
        // The text is copied before TZ changes, as the pointer from getenv may not survive that.
        const char* old = std::getenv("TZ");
        m_oldTz = old ? old : "";
        m_hadTz = old != nullptr;
        // POSIX counts the offset westwards, so -1 means one hour ahead of UTC. No summer time
        // rule is given.
        SetTestEnvironment("TZ", "CET-1");
        tzset();
    }
    void TearDown() override
    {
        // A variable that was not set is passed as null, which keeps it apart from one that was
        // set but empty.
        SetTestEnvironment("TZ", m_hadTz ? m_oldTz.c_str() : nullptr);
        tzset();
    }
    std::string m_oldTz;
    bool m_hadTz = false;
};

TEST_P(ExFATTimeTest, GivesSecondsSince1970Utc)
{
    const TimeCase& c = GetParam();
    // For utc_minus_5, 0x6C is 108, and 108 - 128 = -20 quarter hours, or -300 minutes; 11:33:52
    // then becomes 16:33:52 UTC.
    EXPECT_EQ(ExFATTimeToUnix(c.stamp, c.tenMs, c.utcOffset), c.expected);
}

// 2026-12-16 16:33:52 UTC is 1797438832.
INSTANTIATE_TEST_SUITE_P(
    Table, ExFATTimeTest,
    ::testing::Values(TimeCase{"utc", Stamp(2026, 12, 16, 16, 33, 52), 0, 0x80, 1797438832},
                      // 10 ms increments: 199 adds 1.99 s, kept as whole seconds.
                      TimeCase{"ten_ms_199", Stamp(2026, 12, 16, 16, 33, 52), 199, 0x80, 1797438833},
                      TimeCase{"ten_ms_99", Stamp(2026, 12, 16, 16, 33, 52), 99, 0x80, 1797438832},
                      // +02:00 is 8 quarter hours east: the wall clock is 2 h ahead of UTC.
                      TimeCase{"utc_plus_2", Stamp(2026, 12, 16, 18, 33, 52), 0, 0x80 | 8, 1797438832},
                      // -05:00 is -20 quarter hours (0x6C in seven bits).
                      TimeCase{"utc_minus_5", Stamp(2026, 12, 16, 11, 33, 52), 0, 0x80 | 0x6C, 1797438832},
                      // No valid offset: the local time of this computer (CET here).
                      TimeCase{"local", Stamp(2026, 12, 16, 17, 33, 52), 0, 0x00, 1797438832},
                      TimeCase{"empty", 0, 0, 0x80, 0},
                      TimeCase{"month_13", Stamp(2026, 13, 16, 16, 33, 52), 0, 0x80, 0},
                      TimeCase{"day_0", Stamp(2026, 12, 0, 16, 33, 52), 0, 0x80, 0}),
    [](const ::testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

} // namespace
