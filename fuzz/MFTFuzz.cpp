// Feeds arbitrary bytes to the master file table reader as the records of a table: the
// harness lays out a volume of 1 MiB (512-byte sectors, 1 KiB clusters) whose table lies at
// cluster 16 and is mapped by a record 0 of its own; the input's 1 KiB pieces become
// records 1 onwards, each one that begins with "FILE" stored with its fix-ups as a driver
// writes them (so the fuzzer reaches the attributes), the rest as they are; the input is
// laid again over every cluster past the table, so runs lead to bytes of the input. Whatever
// the bytes, the pass ends; every file's content lies on the volume or in holes, adds up to
// its size (a compressed one to its whole units), every cluster it names is one of the
// volume's, and its content reads through the content reader (compressed units
// decompressed) to at most its size. The input is decompressed as one unit too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/CodedContent.h"
#include "ntfs/Lznt1.h"
#include "ntfs/MFTFiles.h"
#include "ntfs/MFTReader.h"

namespace {

constexpr uint32_t kClusterBytes = 1024;
constexpr uint64_t kClusters = 1024;
constexpr uint32_t kRecordBytes = 1024;
constexpr uint64_t kTableCluster = 16;
constexpr uint64_t kMaxRecords = 256;

void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, uint16_t(v)); Put16(p + 2, uint16_t(v >> 16)); }
void Put64(uint8_t* p, uint64_t v) { Put32(p, uint32_t(v)); Put32(p + 4, uint32_t(v >> 32)); }

// Stores a record as a driver writes it: the last two bytes of each stride go to the update
// sequence array, the sequence number takes their place.
void Protect(uint8_t* record)
{
    const uint16_t usa = uint16_t(record[4] | (record[5] << 8));
    if (usa < 40 || usa + 2u * 3 > 510)
        return;
    Put16(record + 4, usa);
    Put16(record + 6, 3);
    for (int stride = 0; stride < 2; ++stride) {
        uint8_t* end = record + (stride + 1) * 512 - 2;
        std::memcpy(record + usa + 2 * (stride + 1), end, 2);
        std::memcpy(end, record + usa, 2);
    }
}

// Record 0: $MFT, in use, its unnamed $DATA one run of `records` records at the table's cluster.
void WriteTableRecord(uint8_t* record, uint64_t records)
{
    std::memcpy(record, "FILE", 4);
    Put16(record + 4, 48);       // update sequence array
    Put16(record + 16, 1);       // sequence number
    Put16(record + 20, 56);      // first attribute
    Put16(record + 22, 1);       // in use
    Put32(record + 24, 56 + 80 + 8);
    Put32(record + 28, kRecordBytes);
    uint8_t* data = record + 56;
    Put32(data, 0x80);
    Put32(data + 4, 80);
    data[8] = 1;                 // non-resident
    Put64(data + 24, records - 1);
    Put16(data + 32, 64);        // run list
    Put64(data + 40, records * kRecordBytes);
    Put64(data + 48, records * kRecordBytes);
    Put64(data + 56, records * kRecordBytes);
    data[64] = 0x11;             // one run: length (1 byte), cluster (1 byte)
    data[65] = uint8_t(records);
    data[66] = uint8_t(kTableCluster);
    Put32(record + 56 + 80, 0xFFFFFFFF);
    Protect(record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint64_t records = 1 + std::min<uint64_t>(kMaxRecords - 1, (size + kRecordBytes - 1) / kRecordBytes);
    std::vector<uint8_t> volume(kClusters * kClusterBytes, 0);
    uint8_t* table = volume.data() + kTableCluster * kClusterBytes;
    std::memcpy(table + kRecordBytes, data, std::min<size_t>(size, (records - 1) * kRecordBytes));
    for (uint64_t n = 1; n < records; ++n)
        if (std::memcmp(table + n * kRecordBytes, "FILE", 4) == 0)
            Protect(table + n * kRecordBytes);
    WriteTableRecord(table, records);
    for (uint64_t at = (kTableCluster * kClusterBytes) + records * kRecordBytes; size > 0 && at < volume.size();
         at += size)
        std::memcpy(volume.data() + at, data, std::min<uint64_t>(size, volume.size() - at));

    std::vector<uint8_t> unit(64 * 1024);
    size_t sound = 0;
    if (DecompressLznt1(data, size, unit.data(), unit.size(), &sound) != (sound == unit.size()) || sound > unit.size())
        std::abort();

    MFTGeometry geometry;
    geometry.clusterBytes = kClusterBytes;
    geometry.clusterCount = kClusters;
    geometry.recordBytes = kRecordBytes;
    geometry.mftCluster = kTableCluster;
    const VolumeReader read = [&](uint64_t offset, uint8_t* buffer, size_t bytes) {
        if (offset > volume.size() || bytes > volume.size() - offset)
            return false;
        std::memcpy(buffer, volume.data() + offset, bytes);
        return true;
    };
    CMFTReader reader(read, geometry);
    std::string why;
    if (!reader.Open(why) || reader.RecordCount() != records)
        std::abort();   // the harness's own record 0 always maps the table

    std::vector<MFTFile> files;
    MFTCounts counts;
    if (!ReadMFTFiles(reader, nullptr, nullptr, files, counts) || counts.records != records)
        std::abort();
    for (const MFTFile& file : files) {
        uint64_t length = 0;
        for (const ByteExtent& extent : file.layout.extents) {
            if (!extent.isHole && (extent.offset > volume.size() || extent.length > volume.size() - extent.offset))
                std::abort();
            length += extent.length;
        }
        const uint64_t unitBytes = file.layout.compressionUnitBytes;
        if (length != (unitBytes ? (file.size + unitBytes - 1) / unitBytes * unitBytes : file.size))
            std::abort();
        for (const DataRun& run : file.layout.clusters)
            if (run.sparse || run.lcn >= kClusters || run.length > kClusters - run.lcn)
                std::abort();
        if (unitBytes != 0) {
            CCodedContent content(file.layout.extents, {&Lznt1Decoder(), uint32_t(unitBytes)}, file.size,
                                  [&read](uint64_t offset, uint8_t* buffer, size_t bytes, uint64_t&) {
                                      return read(offset, buffer, bytes);
                                  });
            std::vector<uint8_t> bytes(std::min<uint64_t>(file.size, 256 * 1024));
            uint64_t damaged = 0;
            if (content.ReadAt(0, bytes.data(), bytes.size(), damaged) > bytes.size() || damaged > file.size)
                std::abort();
        }
    }
    return 0;
}
