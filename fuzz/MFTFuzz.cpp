// Feeds arbitrary bytes to the master file table reader as the records of a table: the
// harness lays out a volume of 1 MiB (512-byte sectors, 1 KiB clusters) whose table lies at
// cluster 16 and is mapped by a record 0 of its own; the input's 1 KiB pieces become
// records 1 onwards, each one that begins with "FILE" stored with its fix-ups as a driver
// writes them (so the fuzzer reaches the attributes), the rest as they are. Whatever the
// bytes, the pass ends; every file's content lies on the volume or in holes, adds up to its
// size, and every cluster it names is one of the volume's.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

    MFTGeometry geometry;
    geometry.clusterBytes = kClusterBytes;
    geometry.clusterCount = kClusters;
    geometry.recordBytes = kRecordBytes;
    geometry.mftCluster = kTableCluster;
    CMFTReader reader(
        [&](uint64_t offset, uint8_t* buffer, size_t bytes) {
            if (offset > volume.size() || bytes > volume.size() - offset)
                return false;
            std::memcpy(buffer, volume.data() + offset, bytes);
            return true;
        },
        geometry);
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
        if (length != file.size)
            std::abort();
        for (const DataRun& run : file.layout.clusters)
            if (run.sparse || run.lcn >= kClusters || run.length > kClusters - run.lcn)
                std::abort();
    }
    return 0;
}
