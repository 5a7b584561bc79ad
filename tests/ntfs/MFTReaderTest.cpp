// The master file table reader on a volume written by the real driver (ntfs-3g): every
// picture back under its own name and folder, deleted ones too, fragmented, resident and
// sparse ones whole; and on copies of it with crafted damage (torn fix-ups, run lists past
// the end, attribute lists that point back, folder loops).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "carving/ByteOrder.h"
#include "ntfs/DataRuns.h"
#include "ntfs/Lznt1.h"
#include "ntfs/MFTFiles.h"
#include "ntfs/MFTReader.h"
#include "ntfs/NTFSBootSector.h"
#include "tests/support/Bytes.h"
#include "tests/ntfs/MftFixtures.h"
#include "update/Sha256.h"

namespace {

std::string PathOf(const MFTFile& file)
{
    std::string path;
    for (const std::string& folder : file.folders)
        path += folder + "/";
    return path + file.name;
}

// A volume image in memory, its reader and the files the reader found.
struct Volume {
    // The reader's callback copies from here at each call, so a test can patch the image after
    // Open() and see the effect in the next ReadFiles().
    Bytes image;
    std::unique_ptr<CMFTReader> reader;
    std::string why;
    std::vector<MFTFile> files;
    MFTCounts counts;

    explicit Volume(Bytes bytes) : image(std::move(bytes)) {}

    // Has to run before ReadFiles(), Record() and whatever else goes through the reader. On
    // refusal it returns false and leaves the reason in why.
    bool Open()
    {
        const NTFSBootSector boot = NTFSBootSector::Parse(image.data());
        reader = std::make_unique<CMFTReader>(
            [this](uint64_t offset, uint8_t* buffer, size_t bytes) {
                // Written without offset + bytes, which could wrap around for a huge offset. With
                // 1000 bytes of image, a read of 200 at 900 fails because 200 > 1000 - 900.
                if (offset > image.size() || bytes > image.size() - offset)
                    return false;
                std::memcpy(buffer, image.data() + offset, bytes);
                return true;
            },
            MFTGeometry::FromBootSector(boot));
        return reader->Open(why);
    }

    void ReadFiles()
    {
        // The damage tests read a second time after patching, so the first pass's results are
        // dropped. Pointers from Find() point into files and do not survive this call.
        files.clear();
        counts = {};
        ASSERT_TRUE(ReadMFTFiles(*reader, nullptr, nullptr, files, counts));
    }

    const MFTFile* Find(const std::string& path) const
    {
        for (const MFTFile& file : files)
            if (PathOf(file) == path)
                return &file;
        return nullptr;
    }

    std::string Content(const MFTFile& file) const
    {
        std::string bytes;
        // Extents are joined in order and holes are filled with zeros, which rebuilds the file as
        // stored. A compressed file would come out still compressed.
        for (const ByteExtent& extent : file.layout.extents) {
            if (extent.isHole)
                bytes.append(extent.length, '\0');
            else
                bytes.append(reinterpret_cast<const char*>(image.data() + extent.offset), extent.length);
        }
        return bytes;
    }

    // The record with its fix-ups applied, and where it lies.
    Bytes Record(uint64_t number, std::vector<ByteExtent>& where) const
    {
        // where receives the byte ranges of the record in the image, in order; there may be
        // several. The result is a copy with the real bytes back at the stride ends, so changes
        // reach the image only through PutRecord().
        EXPECT_TRUE(reader->MapRecord(number, where));
        Bytes record;
        for (const ByteExtent& e : where)
            record.insert(record.end(), image.begin() + e.offset, image.begin() + e.offset + e.length);
        EXPECT_EQ(ApplyFixups(record.data(), record.size()), RecordCheck::Valid);
        return record;
    }

    // Writes a record back as the driver would: the last two bytes of each stride go to
    // the update sequence array and the sequence number takes their place.
    void PutRecord(const std::vector<ByteExtent>& where, Bytes record)
    {
        // Bytes 4 and 5 of the record header give the offset of the update sequence array: the
        // sequence number first, then one saved byte pair for each 512-byte stride.
        const uint16_t usa = record[4] | (record[5] << 8);
        for (size_t stride = 0; stride < record.size() / 512; ++stride) {
            // In a 1024-byte record, stride 0 saves bytes 510 and 511 at usa + 2, and stride 1
            // saves bytes 1022 and 1023 at usa + 4. Saving has to come before the sequence number
            // overwrites them.
            uint8_t* end = &record[(stride + 1) * 512 - 2];
            std::memcpy(&record[usa + 2 * (stride + 1)], end, 2);
            std::memcpy(end, &record[usa], 2);
        }
        size_t at = 0;
        // Spreads the record over the same ranges Record() gathered it from; where has to be the
        // list filled for this record, so that the lengths add up.
        for (const ByteExtent& e : where) {
            std::memcpy(image.data() + e.offset, record.data() + at, e.length);
            at += e.length;
        }
    }

    uint64_t RecordOf(const std::string& path) const
    {
        const MFTFile* file = Find(path);
        // Non-fatal, since ASSERT_NE cannot be used in a function that returns a value. The 0
        // returned then is the table's own record, not a picture's.
        EXPECT_NE(file, nullptr) << path;
        return file ? file->record : 0;
    }
};

// The offset of the first attribute of a type in a record (fix-ups applied); 0 for none.
size_t AttributeOffset(const Bytes& record, uint32_t type)
{
    // Bytes 20 and 21 of the header hold the offset of the first attribute; from there each
    // attribute's length field, 4 bytes in, leads to the next.
    size_t at = record[20] | (record[21] << 8);
    while (at + 8 <= record.size()) {
        const uint32_t t = ReadLE32(&record[at]);
        if (t == ATTR_END)
            break;
        if (t == type)
            return at;
        at += ReadLE32(&record[at + 4]);
    }
    return 0;
}

std::string Sha(const std::string& bytes)
{
    return Sha256Hex(Sha256Of(bytes));
}

// Loads the image afresh at each call, so damage done by one test does not reach another.
Volume ReadNamedVolume()
{
    Volume volume(ReadFileBytes(MftFixtures() / "named.img"));
    EXPECT_TRUE(volume.Open()) << volume.why;
    volume.ReadFiles();
    return volume;
}

// ---------------------------------------------------------------------------------------
// The volume as the real driver left it.

TEST(MftNamedVolume, EveryPictureComesBackUnderItsNameAndFolder)
{
    Volume volume = ReadNamedVolume();
    EXPECT_EQ(volume.counts.damaged, 0u);
    EXPECT_EQ(volume.counts.unreadable, 0u);
    const std::vector<ExpectedPicture> expected = ExpectedPictures();
    ASSERT_GE(expected.size(), 12u);
    for (const ExpectedPicture& e : expected) {
        SCOPED_TRACE(e.path);
        const MFTFile* file = volume.Find(e.path);
        if (e.state == "carved") {   // its record was wiped
            EXPECT_EQ(file, nullptr);
            continue;
        }
        ASSERT_NE(file, nullptr);
        EXPECT_FALSE(file->orphan);
        EXPECT_FALSE(file->incomplete);
        EXPECT_EQ(file->deleted, e.state == "deleted" || e.state == "overwritten");
        EXPECT_EQ(file->overwritten, e.state == "overwritten");
        EXPECT_EQ(file->compressed, e.path.starts_with("Compressed/"));
        EXPECT_GT(file->modified, 1600000000);   // a real time, in seconds since 1970
        // Hashes are compared only where the stored bytes should still be the picture: overwritten
        // ones have lost some, and compressed ones are unpacked in a test of their own.
        if (e.state == "live" || e.state == "deleted") {
            EXPECT_EQ(file->size, volume.Content(*file).size());
            EXPECT_EQ(Sha(volume.Content(*file)), e.sha);
        }
    }
}

TEST(MftNamedVolume, FragmentedResidentAndSparseLayouts)
{
    Volume volume = ReadNamedVolume();

    std::ifstream list(MftFixtures() / "fragments.txt");
    std::string fragmentedPath;
    std::getline(list, fragmentedPath);
    const MFTFile* fragmented = volume.Find(fragmentedPath);
    ASSERT_NE(fragmented, nullptr);
    // Scattered over one-cluster gaps: so many runs that they live in extension records.
    EXPECT_GT(fragmented->layout.clusters.size(), 100u);

    const MFTFile* mini = volume.Find("Icons/mini.png");
    ASSERT_NE(mini, nullptr);
    EXPECT_TRUE(mini->layout.clusters.empty());   // kept in its record
    // On disk the last two bytes of a stride hold the sequence number and the real ones sit in the
    // update sequence array, so content that crosses a stride end is split into several extents.
    EXPECT_GT(mini->layout.extents.size(), 1u);   // around the fix-up bytes

    const MFTFile* sparse = volume.Find("sparse.jpg");
    ASSERT_NE(sparse, nullptr);
    EXPECT_TRUE(std::any_of(sparse->layout.extents.begin(), sparse->layout.extents.end(),
                            [](const ByteExtent& e) { return e.isHole && e.length >= 4096; }));
}

TEST(MftNamedVolume, CompressedFilesDecompressWhole)
{
    Volume volume = ReadNamedVolume();
    const uint32_t clusterBytes = volume.reader->Geometry().clusterBytes;
    int checked = 0;
    for (const ExpectedPicture& e : ExpectedPictures()) {
        if (e.state != "compressed")
            continue;
        SCOPED_TRACE(e.path);
        const MFTFile* file = volume.Find(e.path);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->compressed);
        ASSERT_EQ(file->compressionUnitClusters, 16u);
        std::string content;
        // Reading goes through two callbacks: the first fetches stored clusters by cluster number,
        // the second receives the unpacked bytes piece by piece. Content() would return the LZNT1
        // data as stored.
        ASSERT_TRUE(ReadCompressedStream(
            file->layout.clusters, file->compressionUnitClusters, clusterBytes, file->size,
            [&](uint64_t lcn, uint64_t count, uint8_t* buffer) {
                std::memcpy(buffer, volume.image.data() + lcn * clusterBytes, count * clusterBytes);
                return true;
            },
            [&](const uint8_t* bytes, size_t length) {
                content.append(reinterpret_cast<const char*>(bytes), length);
                return true;
            }));
        EXPECT_EQ(content.size(), file->size);
        EXPECT_EQ(Sha(content), e.sha);
        ++checked;
    }
    EXPECT_EQ(checked, 2);
    // A gradient compresses well: its units hold LZNT1 data, not the bytes themselves.
    const MFTFile* flat = volume.Find("Compressed/flat.bmp");
    ASSERT_NE(flat, nullptr);
    uint64_t allocated = 0;
    for (const DataRun& run : flat->layout.clusters)
        allocated += run.length;
    // The loop adds up all runs in layout.clusters, so this holds only if the list leaves out the
    // unallocated rest of each compression unit.
    EXPECT_LT(allocated * clusterBytes, flat->size / 2);
}

struct Lznt1Case {
    const char* name;
    Bytes data;
    bool valid;
    std::string output;   // the start of what it decompresses to
};

class Lznt1Test : public ::testing::TestWithParam<Lznt1Case> {};

TEST_P(Lznt1Test, Decompresses)
{
    const Lznt1Case& c = GetParam();
    // Filled with 0xEE so that bytes the decompressor leaves untouched fail the zero check. The
    // buffer covers two 4096-byte LZNT1 chunks, so the zeros have to reach past the first.
    std::vector<uint8_t> out(8192, 0xEE);
    EXPECT_EQ(DecompressLznt1(c.data.data(), c.data.size(), out.data(), out.size()), c.valid);
    EXPECT_EQ(std::string(out.begin(), out.begin() + c.output.size()), c.output);
    if (c.valid)   // what the data leaves of the unit is zeros
        EXPECT_TRUE(std::all_of(out.begin() + c.output.size(), out.end(), [](uint8_t b) { return b == 0; }));
}

// The low 12 bits of a chunk header give the data length minus 1. In the first case 5 stands for
// the 6 bytes after the header; in the last, 0x20 promises 33 bytes where 2 are left, so the data
// is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lznt1Test,
    ::testing::Values(
        // "abc" as literals, then a reference 3 back, 6 long (offset 2 in the high 4 bits,
        // length 6 - 3 in the low 12).
        Lznt1Case{"literals_and_overlapping_reference",
                  {0x05, 0xB0, 0x08, 'a', 'b', 'c', 0x03, 0x20}, true, "abcabcabc"},
        Lznt1Case{"empty", {0x00, 0x00}, true, ""},
        Lznt1Case{"reference_before_start", {0x02, 0xB0, 0x01, 0x10, 0x00}, false, ""},
        Lznt1Case{"chunk_past_the_data", {0x20, 0xB0, 0x00, 'a'}, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MftNamedVolume, FilterKeepsOnlyWhatItWants)
{
    Volume volume(ReadFileBytes(MftFixtures() / "named.img"));
    ASSERT_TRUE(volume.Open()) << volume.why;
    std::vector<MFTFile> files;
    MFTCounts counts;
    ASSERT_TRUE(ReadMFTFiles(
        *volume.reader, [](MFTFile& f) { return f.name.ends_with(".png"); }, nullptr, files, counts));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(counts.kept, 2u);
    EXPECT_GT(counts.files, counts.kept);
    for (const MFTFile& f : files)
        EXPECT_FALSE(f.folders.empty());   // paths are given to kept files too
}

TEST(MftNamedVolume, ProgressCanStopThePass)
{
    Volume volume(ReadFileBytes(MftFixtures() / "named.img"));
    ASSERT_TRUE(volume.Open()) << volume.why;
    std::vector<MFTFile> files;
    MFTCounts counts;
    uint64_t lastTotal = 0;
    // The callback's false ends the pass at its first call, and ReadMFTFiles passes that on as its
    // own false with at most one record counted.
    EXPECT_FALSE(ReadMFTFiles(
        *volume.reader, nullptr,
        [&](uint64_t, uint64_t total) {
            lastTotal = total;
            return false;
        },
        files, counts));
    EXPECT_EQ(lastTotal, volume.reader->RecordCount());
    EXPECT_LE(counts.records, 1u);
}

// ---------------------------------------------------------------------------------------
// Crafted damage on a copy of the volume.

TEST(MftDamage, TornFixupsSkipOneRecordAndCountIt)
{
    Volume volume = ReadNamedVolume();
    const uint64_t record = volume.RecordOf("DCIM/100CANON/IMG_0001.JPG");
    std::vector<ByteExtent> where;
    ASSERT_TRUE(volume.reader->MapRecord(record, where));
    // The end of the second stride no longer carries the update sequence number.
    uint64_t at = 1022;
    // Finds byte 1022 of the record in the image. If its first range were 512 bytes long, 1022 -
    // 512 = 510 would be the place in the second.
    for (const ByteExtent& e : where) {
        if (at < e.length) {
            volume.image[e.offset + at] ^= 0xFF;
            break;
        }
        at -= e.length;
    }
    volume.ReadFiles();
    EXPECT_EQ(volume.counts.damaged, 1u);
    EXPECT_EQ(volume.Find("DCIM/100CANON/IMG_0001.JPG"), nullptr);
    ASSERT_NE(volume.Find("DCIM/100CANON/IMG_0002.JPG"), nullptr);
}

TEST(MftDamage, RunListPastTheEndIsIncompleteNotRead)
{
    Volume volume = ReadNamedVolume();
    const uint64_t number = volume.RecordOf("DCIM/100CANON/IMG_0002.JPG");
    std::vector<ByteExtent> where;
    Bytes record = volume.Record(number, where);
    const size_t data = AttributeOffset(record, ATTR_DATA);
    ASSERT_NE(data, 0u);
    ASSERT_NE(record[data + 8], 0);   // non-resident
    // In a non-resident attribute, bytes 32 and 33 give the offset of the run list from the
    // attribute's start.
    const size_t runs = data + (record[data + 32] | (record[data + 33] << 8));
    // One run of 4 clusters at a cluster far past the end of the volume.
    const uint8_t far[] = {0x41, 0x04, 0x00, 0x00, 0x00, 0x40, 0x00};
    // The new run ends with its own 0 byte, so what remains of the old list behind it is not
    // decoded.
    std::memcpy(&record[runs], far, sizeof far);
    // Puts valid fix-ups back, so that the reader gets past the record check and meets the run
    // list as the one thing wrong.
    volume.PutRecord(where, record);

    volume.ReadFiles();
    const MFTFile* file = volume.Find("DCIM/100CANON/IMG_0002.JPG");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->incomplete);
    for (const ByteExtent& e : file->layout.extents)
        EXPECT_TRUE(e.isHole || e.offset + e.length <= volume.image.size());
}

TEST(MftDamage, AttributeListThatPointsBackAddsNothing)
{
    Volume volume = ReadNamedVolume();
    const uint64_t number = volume.RecordOf("Big/fragmented.jpg");
    std::vector<ByteExtent> where;
    const Bytes record = volume.Record(number, where);
    const size_t list = AttributeOffset(record, ATTR_ATTRIBUTE_LIST);
    ASSERT_NE(list, 0u) << "the fragmented file needs an attribute list";
    // ntfs-3g keeps a list this long in a cluster of its own.
    ASSERT_NE(record[list + 8], 0);
    std::vector<DataRun> runs;
    const size_t runList = list + (record[list + 32] | (record[list + 33] << 8));
    ASSERT_TRUE(DecodeDataRuns(&record[runList], record.size() - runList, 0,
                               volume.reader->Geometry().clusterCount, runs));
    ASSERT_FALSE(runs.empty());
    // Only the first run is followed, so the list has to lie in one piece from here for the length
    // read from offset 48, the attribute's real size.
    const size_t value = runs[0].lcn * volume.reader->Geometry().clusterBytes;
    const uint64_t length = ReadLE64(&record[list + 48]);
    // Every $DATA entry now names the record itself, or record 0 (which belongs to no file).
    bool toSelf = true;
    // Each entry gives its own length at offset 4; 26 bytes is the fixed part of an entry, so a
    // shorter rest ends the walk. The list's cluster carries no fix-ups, so the image is patched
    // directly.
    for (size_t at = value; at + 26 <= value + length; at += volume.image[at + 4] | (volume.image[at + 5] << 8)) {
        if (ReadLE32(&volume.image[at]) != ATTR_DATA)
            continue;
        // Offset 16 holds the reference to the record that has this part of the attribute. Taking
        // turns puts both kinds of bad reference into one list.
        PutLE64(volume.image, at + 16, toSelf ? number : 0);
        toSelf = !toSelf;
    }

    volume.ReadFiles();
    const MFTFile* file = volume.Find("Big/fragmented.jpg");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->incomplete);   // the runs in its extension records are not reached
}

TEST(MftDamage, FolderLoopGivesAnOrphanNotAHang)
{
    Volume volume = ReadNamedVolume();
    const MFTFile* picture = volume.Find("Fotos/Ñandú été/straße 写真.png");
    ASSERT_NE(picture, nullptr);
    // "Fotos" gets "Ñandú été" as its parent: the chain never reaches the root.
    std::vector<ByteExtent> photosWhere, innerWhere;
    const uint64_t fotos = [&] {
        // The records of the two folders, found through the file's parent chain.
        for (uint64_t n = MFT_FIRST_USER_RECORD; n < volume.reader->RecordCount(); ++n) {
            std::vector<uint8_t> r(volume.reader->Geometry().recordBytes);
            if (volume.reader->ReadRecord(n, r.data()) != RecordCheck::Valid)
                continue;
            MFTRecordInfo info;
            volume.reader->ReadFileRecord(n, r.data(), info);
            if (info.header.IsDirectory() && info.name.name == "Fotos")
                return n;
        }
        return uint64_t(0);
    }();
    ASSERT_NE(fotos, 0u);
    // The picture's record is only read: its $FILE_NAME value starts with the 8-byte reference to
    // the parent, the inner folder.
    Bytes pictureRecord = volume.Record(picture->record, innerWhere);
    const size_t name = AttributeOffset(pictureRecord, ATTR_FILE_NAME);
    const size_t nameValue = name + (pictureRecord[name + 20] | (pictureRecord[name + 21] << 8));
    const uint64_t innerRef = ReadLE32(&pictureRecord[nameValue]) |
                              (uint64_t(ReadLE32(&pictureRecord[nameValue + 4])) << 32);

    Bytes fotosRecord = volume.Record(fotos, photosWhere);
    const size_t fotosName = AttributeOffset(fotosRecord, ATTR_FILE_NAME);
    // Overwrites the parent reference of Fotos, which closes the loop: Fotos lies in Ñandú été,
    // which lies in Fotos.
    PutLE64(fotosRecord, fotosName + (fotosRecord[fotosName + 20] | (fotosRecord[fotosName + 21] << 8)), innerRef);
    volume.PutRecord(photosWhere, fotosRecord);

    volume.ReadFiles();
    const auto found = std::find_if(volume.files.begin(), volume.files.end(),
                                    [](const MFTFile& f) { return f.name == "straße 写真.png"; });
    ASSERT_NE(found, volume.files.end());
    EXPECT_TRUE(found->orphan);
    // The loop has two folders, so going round it more than once would give a longer list.
    EXPECT_LE(found->folders.size(), 2u);
}

TEST(MftDamage, UnusableFirstRecordRefusesTheTable)
{
    struct Case {
        const char* name;
        // Changes the image before Open() parses it; mftOffset is the byte position of the table's
        // first record, used by the patches that damage the record itself.
        std::function<void(Bytes&, uint64_t mftOffset)> patch;
    };
    // Offset 48 of the boot sector is the table's first cluster and offset 64 its record size. A
    // negative size byte means a power of two: 0xE0 is -32, so 2^32 bytes, far more than a record
    // can be.
    const Case cases[] = {
        {"torn", [](Bytes& b, uint64_t at) { b[at + 510] ^= 0xFF; }},
        {"no_signature", [](Bytes& b, uint64_t at) { std::memcpy(&b[at], "XXXX", 4); }},
        {"past_the_end", [](Bytes& b, uint64_t) { PutLE64(b, 48, uint64_t(1) << 40); }},
        {"record_size_zero", [](Bytes& b, uint64_t) { b[64] = 0; }},
        {"record_size_huge", [](Bytes& b, uint64_t) { b[64] = 0xE0; }},
    };
    const Bytes clean = ReadFileBytes(MftFixtures() / "named.img");
    const NTFSBootSector boot = NTFSBootSector::Parse(clean.data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Volume volume(clean);
        c.patch(volume.image, boot.mftCluster * boot.ClusterBytes());
        EXPECT_FALSE(volume.Open());
        EXPECT_FALSE(volume.why.empty());
    }
}

// ---------------------------------------------------------------------------------------
// Run lists.

struct RunCase {
    const char* name;
    Bytes list;
    uint64_t clusterCount;
    bool valid;
    // Empty for each invalid list: a decoder that fails part way has to hand back no runs, even
    // when the first one was fine, as in before_cluster_zero.
    std::vector<DataRun> runs;
};

class DataRunsTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(DataRunsTest, Decodes)
{
    const RunCase& c = GetParam();
    std::vector<DataRun> runs;
    EXPECT_EQ(DecodeDataRuns(c.list.data(), c.list.size(), 0, c.clusterCount, runs), c.valid);
    ASSERT_EQ(runs.size(), c.runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].vcn, c.runs[i].vcn) << i;
        EXPECT_EQ(runs[i].lcn, c.runs[i].lcn) << i;
        EXPECT_EQ(runs[i].length, c.runs[i].length) << i;
        EXPECT_EQ(runs[i].sparse, c.runs[i].sparse) << i;
    }
}

// Each offset counts from the last stored run, not from a hole: in sparse_between the third run is
// at 0x10 + 0x10 = 0x20. A run may end exactly at clusterCount: 0x3F0 + 16 = 0x400 is accepted, 17
// clusters from there are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataRunsTest,
    ::testing::Values(
        RunCase{"one_run", {0x11, 0x08, 0x20, 0x00}, 1000, true, {{0, 0x20, 8, false}}},
        // The second run's offset is relative and negative: 0x20 - 0x10.
        RunCase{"backwards", {0x11, 0x08, 0x20, 0x11, 0x04, 0xF0, 0x00}, 1000, true,
                {{0, 0x20, 8, false}, {8, 0x10, 4, false}}},
        RunCase{"sparse_between", {0x11, 0x02, 0x10, 0x01, 0x05, 0x11, 0x02, 0x10, 0x00}, 1000, true,
                {{0, 0x10, 2, false}, {2, 0, 5, true}, {7, 0x20, 2, false}}},
        RunCase{"ends_at_last_cluster", {0x21, 0x10, 0xF0, 0x03, 0x00}, 0x400, true, {{0, 0x3F0, 16, false}}},
        RunCase{"past_the_end", {0x21, 0x11, 0xF0, 0x03, 0x00}, 0x400, false, {}},
        RunCase{"before_cluster_zero", {0x11, 0x04, 0x10, 0x11, 0x04, 0xE0, 0x00}, 1000, false, {}},
        RunCase{"zero_length", {0x11, 0x00, 0x10, 0x00}, 1000, false, {}},
        RunCase{"nine_byte_length", {0x19, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x00}, 1000, false, {}},
        RunCase{"no_end_marker", {0x11, 0x04, 0x10}, 1000, false, {}},
        RunCase{"field_past_the_list", {0x31, 0x04, 0x10}, 1000, false, {}},
        RunCase{"empty_list", {0x00}, 1000, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
