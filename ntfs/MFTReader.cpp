/*
 * Maps the master file table and the streams its records describe to byte extents of the volume,
 * and reads them through the callback given to the constructor. Open has to succeed first: it
 * fills the table's runs and the record count, and MapTableBytes turns table positions into volume
 * offsets from those runs. ReadRecord and ForEachRecord build on that to deliver records with
 * their fix-ups undone. ReadFileRecord then gathers one file's attributes across its extension
 * records, and Layout turns a gathered value into extents, which ReadStream loads into memory.
 */
#include "ntfs/MFTReader.h"

#include <algorithm>
#include <cstring>

#include "ntfs/NTFSBootSector.h"

namespace {

// The table is read in pieces of about this many bytes.
constexpr uint64_t TABLE_PIECE_BYTES = 1 << 20;
// An attribute list is a few entries per extension record; more than this is not one.
constexpr uint64_t ATTRIBUTE_LIST_LIMIT = 1 << 20;
// Bounds the extra record reads that a single attribute list can cause; ReadFileRecord ignores the
// holders past it.
constexpr size_t EXTENSION_RECORD_LIMIT = 4096;

// Adds a range to the list, merging it with the last entry when both are holes or when it starts
// at the very byte where the last one ends. Offset 4096 length 4096 followed by offset 8192 length
// 1024 becomes one extent of 5120 bytes, so it is fetched with one read. An empty range adds
// nothing, which lets Layout pass zero lengths without testing them.
void AppendExtent(std::vector<ByteExtent>& extents, uint64_t offset, uint64_t length, bool hole)
{
    if (length == 0)
        return;
    if (!extents.empty()) {
        ByteExtent& last = extents.back();
        if (hole && last.isHole) {
            last.length += length;
            return;
        }
        if (!hole && !last.isHole && last.offset + last.length == offset) {
            last.length += length;
            return;
        }
    }
    // A hole has no place on the volume, so its offset is stored as 0 and has no meaning.
    extents.push_back({hole ? 0 : offset, length, hole});
}

} // namespace

MFTGeometry MFTGeometry::FromBootSector(const NTFSBootSector& boot)
{
    MFTGeometry geometry;
    geometry.clusterBytes = boot.ClusterBytes();
    // Whole clusters only: the division drops a partial one at the end. A zero sectors-per-cluster
    // gives a count of 0, and Open then refuses the volume because no MFT cluster is below 0.
    geometry.clusterCount = boot.sectorsPerCluster ? boot.totalSectors / boot.sectorsPerCluster : 0;
    geometry.recordBytes = boot.RecordBytes();
    geometry.mftCluster = boot.mftCluster;
    return geometry;
}

// Bootstraps the table from itself. Record 0 is read straight from the boot sector's cluster, its
// runs become the first map, and when it has an attribute list that partial map is used to fetch
// the extension records holding the remaining runs.
bool CMFTReader::Open(std::string& why)
{
    const uint32_t recordBytes = m_geometry.recordBytes;
    if (recordBytes == 0 || m_geometry.clusterBytes == 0) {
        why = "the boot sector gives no MFT record size";
        return false;
    }
    if (m_geometry.mftCluster >= m_geometry.clusterCount) {
        why = "the MFT lies past the end of the volume";
        return false;
    }
    std::vector<uint8_t> record(recordBytes);
    if (!m_read(m_geometry.mftCluster * m_geometry.clusterBytes, record.data(), recordBytes)) {
        why = "the MFT's first record cannot be read";
        return false;
    }
    if (ApplyFixups(record.data(), recordBytes) != RecordCheck::Valid) {
        why = "the MFT's first record is damaged";
        return false;
    }
    MFTRecordInfo self;
    ParseRecordAttributes(record.data(), recordBytes, 0, m_geometry.clusterCount, false, self);
    // Records are located through runs, so a table without any usable ones cannot be read; a
    // resident value has no runs at all.
    if (!self.data.present || self.data.resident || self.data.runsDamaged || self.data.pieces.empty()) {
        why = "the MFT's own record does not map the table";
        return false;
    }
    m_runs = self.data.Runs();
    m_recordCount = 1;   // the extension records of $MFT are read through the runs known so far
    if (self.attributeList.present) {
        // ReadRecord refuses numbers at or past m_recordCount, so the count is raised to what the
        // first piece covers before the extension records are fetched. With last VCN 99, 4096-byte
        // clusters and 1024-byte records that is 100 * 4096 / 1024 = 400 records. The runs set
        // above must already be in place.
        m_recordCount = self.data.pieces.front().lastVcn + 1;
        m_recordCount = m_recordCount * m_geometry.clusterBytes / recordBytes;
        MFTRecordInfo whole;
        ReadFileRecord(0, record.data(), whole);
        // For an ordinary file this flag only marks the content incomplete. For the table it ends
        // Open, since ReadFileRecord also sets it when a holder cannot be read or belongs to
        // another record.
        if (whole.data.runsDamaged) {
            why = "the MFT's own record does not map the table";
            return false;
        }
        m_runs = whole.data.Runs();
    }

    uint64_t mapped = 0;
    for (const DataRun& run : m_runs)
        mapped = std::max(mapped, (run.vcn + run.length) * m_geometry.clusterBytes);
    const uint64_t volumeBytes = m_geometry.clusterCount * m_geometry.clusterBytes;
    // The smallest of the stated size, the mapped bytes and the volume itself limits the table, so
    // a wrong size cannot produce record numbers without end. A stated 10 MiB with 8 MiB mapped
    // gives 8192 records of 1024 bytes.
    const uint64_t tableBytes = std::min({self.data.dataSize, mapped, volumeBytes});
    m_recordCount = tableBytes / recordBytes;
    if (m_recordCount == 0) {
        why = "the MFT is empty";
        return false;
    }
    return true;
}

// Splits a byte range of the table at run boundaries. With 512-byte clusters, VCN 0-2 at LCN 100
// and VCN 3-7 at LCN 200, the 1024 bytes from 1024 become 512 bytes at 52224 and 512 at 102400.
// Results are appended, so Layout can collect several ranges in one list; callers wanting just one
// clear it first.
bool CMFTReader::MapTableBytes(uint64_t at, uint64_t length, std::vector<ByteExtent>& extents) const
{
    const uint64_t clusterBytes = m_geometry.clusterBytes;
    // The runs are in VCN order: find the first that reaches `at`.
    auto run = std::upper_bound(m_runs.begin(), m_runs.end(), at / clusterBytes,
                                [](uint64_t vcn, const DataRun& r) { return vcn < r.vcn + r.length; });
    while (length > 0) {
        // The last test catches a gap in the map: the run found ends after `at` but also starts
        // after it, and the subtraction below would wrap.
        if (run == m_runs.end() || run->sparse || run->vcn * clusterBytes > at)
            return false;
        const uint64_t runStart = run->vcn * clusterBytes;
        const uint64_t inRun = at - runStart;
        const uint64_t take = std::min(length, run->length * clusterBytes - inRun);
        AppendExtent(extents, run->lcn * clusterBytes + inRun, take, false);
        at += take;
        length -= take;
        ++run;
    }
    return true;
}

// The buffer must hold the sum of the extents' lengths. Holes are filled with zeros without
// touching the volume.
bool CMFTReader::ReadExtents(const std::vector<ByteExtent>& extents, uint8_t* buffer) const
{
    for (const ByteExtent& extent : extents) {
        if (extent.isHole)
            std::memset(buffer, 0, extent.length);
        else if (!m_read(extent.offset, buffer, extent.length))
            return false;
        buffer += extent.length;
    }
    return true;
}

bool CMFTReader::MapRecord(uint64_t number, std::vector<ByteExtent>& extents) const
{
    extents.clear();
    return number < m_recordCount &&
           MapTableBytes(number * m_geometry.recordBytes, m_geometry.recordBytes, extents);
}

// The buffer is written even when the check fails, so its contents count only with a Valid result.
RecordCheck CMFTReader::ReadRecord(uint64_t number, uint8_t* buffer) const
{
    std::vector<ByteExtent> extents;
    if (!MapRecord(number, extents) || !ReadExtents(extents, buffer))
        return RecordCheck::Unreadable;
    return ApplyFixups(buffer, m_geometry.recordBytes);
}

bool CMFTReader::ForEachRecord(const std::function<bool(uint64_t, RecordCheck, const uint8_t*)>& visit) const
{
    const uint32_t recordBytes = m_geometry.recordBytes;
    // At least one record per piece, even if a record were larger than the piece. Records of 1024
    // bytes come 1024 at a time.
    const uint64_t perPiece = std::max<uint64_t>(1, TABLE_PIECE_BYTES / recordBytes);
    std::vector<uint8_t> piece(perPiece * recordBytes);
    std::vector<ByteExtent> extents;
    for (uint64_t first = 0; first < m_recordCount; first += perPiece) {
        const uint64_t count = std::min(perPiece, m_recordCount - first);
        extents.clear();
        const bool whole = MapTableBytes(first * recordBytes, count * recordBytes, extents) &&
                           ReadExtents(extents, piece.data());
        for (uint64_t i = 0; i < count; ++i) {
            uint8_t* record = piece.data() + i * recordBytes;
            // A piece that cannot be read whole is read record by record, so one bad
            // sector costs the records on it alone.
            const RecordCheck check = whole ? ApplyFixups(record, recordBytes) : ReadRecord(first + i, record);
            // The pointer leads into the piece buffer, which the next piece overwrites, so a
            // visitor must copy what it wants to keep.
            if (!visit(first + i, check, check == RecordCheck::Valid ? record : nullptr))
                return false;
        }
    }
    return true;
}

// A resident list is copied out of `record`, so that must be the same fixed-up record `info` was
// parsed from. A non-resident one is read from its clusters, up to the limit.
bool CMFTReader::ReadAttributeList(const MFTRecordInfo& info, const uint8_t* record, std::vector<uint8_t>& list) const
{
    const AttributeValue& value = info.attributeList;
    if (!value.resident)
        return ReadStream(value, ATTRIBUTE_LIST_LIMIT, list);
    const RecordSpan& span = value.residentSpan;
    list.assign(record + span.offset, record + span.offset + span.length);
    return true;
}

// Parses the base record, then adds to the same `info` what each extension record holds. `record`
// must already have its fix-ups applied.
void CMFTReader::ReadFileRecord(uint64_t number, const uint8_t* record, MFTRecordInfo& info) const
{
    const uint32_t recordBytes = m_geometry.recordBytes;
    ParseRecordAttributes(record, recordBytes, number, m_geometry.clusterCount, false, info);
    if (!info.attributeList.present)
        return;
    std::vector<uint8_t> list;
    if (!ReadAttributeList(info, record, list)) {
        // Pieces of the data may sit in records that are now unknown, so the stream is marked and
        // Layout will report it as incomplete.
        info.data.runsDamaged = info.data.runsDamaged || info.data.present;
        return;
    }
    std::vector<FileReference> holders = AttributeListRecords(list.data(), list.size(), number);
    if (holders.size() > EXTENSION_RECORD_LIMIT)
        holders.resize(EXTENSION_RECORD_LIMIT);
    std::vector<uint8_t> extension(recordBytes);
    for (const FileReference& holder : holders) {
        MFTRecordHeader header;
        // An extension record counts only when it says it belongs to this record: a list
        // that names a stranger, or itself again, adds nothing.
        if (ReadRecord(holder.record, extension.data()) != RecordCheck::Valid ||
            !MFTRecordHeader::Parse(extension.data(), recordBytes, header) || header.base.record != number) {
            info.data.runsDamaged = info.data.runsDamaged || info.data.present;
            continue;
        }
        ParseRecordAttributes(extension.data(), recordBytes, holder.record, m_geometry.clusterCount, true, info);
    }
}

StreamLayout CMFTReader::Layout(const AttributeValue& value) const
{
    StreamLayout layout;
    if (!value.present)
        return layout;
    if (value.resident) {
        // The value's bytes in place, except the last two bytes of each 512-byte stride:
        // on disk those hold the update sequence number, and the value's own bytes are in
        // the record's update sequence array.
        const RecordSpan& span = value.residentSpan;
        const uint64_t recordStart = span.record * m_geometry.recordBytes;
        uint64_t at = span.offset;
        const uint64_t end = uint64_t(span.offset) + span.length;
        // Walks the value stride by stride, switching between record and update sequence array.
        // With the array at 48, a value of 20 bytes at 500 gives 10 bytes from 500, 2 from the
        // array at 50, and 8 from 512.
        while (at < end) {
            const uint64_t stride = at / NTFS_FIXUP_STRIDE;
            const uint64_t guarded = stride * NTFS_FIXUP_STRIDE + NTFS_FIXUP_STRIDE - 2;
            bool mapped;
            uint64_t take;
            if (at < guarded) {
                take = std::min(end, guarded) - at;
                mapped = MapTableBytes(recordStart + at, take, layout.extents);
            } else {
                // `within` is 1 when the value starts on the second guarded byte. The array's
                // first entry is the sequence number itself, hence stride + 1.
                const uint64_t within = at - guarded;
                take = std::min<uint64_t>(2 - within, end - at);
                mapped = MapTableBytes(recordStart + span.usaOffset + 2 * (stride + 1) + within, take, layout.extents);
            }
            if (!mapped) {
                layout.incomplete = true;
                AppendExtent(layout.extents, 0, take, true);
            }
            at += take;
        }
        return layout;
    }

    const uint64_t clusterBytes = m_geometry.clusterBytes;
    const uint64_t size = value.dataSize;
    // Bytes from here to the size were never written, so they are reported as a hole rather than
    // as whatever the clusters hold.
    const uint64_t initialized = std::min(value.initializedSize, size);
    layout.incomplete = value.runsDamaged;
    uint64_t done = 0;
    // `done` counts content bytes and `nextVcn` the cluster expected next; comparing it with each
    // run's VCN reveals overlaps and gaps. If VCN 0-1 is followed by VCN 5, three clusters are
    // missing and become a hole, which keeps later content at its right offset.
    uint64_t nextVcn = 0;
    for (const DataRun& run : value.Runs()) {
        if (done >= size)
            break;
        if (run.vcn < nextVcn) {   // pieces that overlap: the map is not to be trusted
            layout.incomplete = true;
            break;
        }
        if (run.vcn > nextVcn) {   // a piece that is missing (its extension record was lost)
            layout.incomplete = true;
            const uint64_t gap = std::min((run.vcn - nextVcn) * clusterBytes, size - done);
            AppendExtent(layout.extents, 0, gap, true);
            done += gap;
        }
        const uint64_t take = std::min(run.length * clusterBytes, size - done);
        if (run.sparse) {
            AppendExtent(layout.extents, 0, take, true);
        } else {
            // With 4096-byte clusters, size 10000, initialized size 5000 and one run of 10
            // clusters, 5000 bytes are real, 5000 are a hole, and the cluster list keeps 3 of the
            // 10.
            const uint64_t real = done < initialized ? std::min(take, initialized - done) : 0;
            AppendExtent(layout.extents, run.lcn * clusterBytes, real, false);
            AppendExtent(layout.extents, 0, take - real, true);
            // A compressed stream keeps its runs whole: its units' clusters are read as
            // units, past the size too.
            DataRun used = run;
            if (!value.Compressed())
                used.length = (take + clusterBytes - 1) / clusterBytes;
            if (used.length > 0)
                layout.clusters.push_back(used);
        }
        done += take;
        nextVcn = run.vcn + run.length;
    }
    // Runs that end early, or were cut off at an overlap, leave a tail without a place. The hole
    // makes the extents still add up to the full size.
    if (done < size) {
        layout.incomplete = true;
        AppendExtent(layout.extents, 0, size - done, true);
    }
    return layout;
}

// Cuts the layout at `limit` before reading: extents of 600 and 800 bytes under a limit of 1000
// become 600 and 400. Holes count towards the limit and come back as zeros, so `out` may be
// shorter than the limit but never longer.
bool CMFTReader::ReadStream(const AttributeValue& value, uint64_t limit, std::vector<uint8_t>& out) const
{
    StreamLayout layout = Layout(value);
    uint64_t total = 0;
    std::vector<ByteExtent> wanted;
    for (const ByteExtent& extent : layout.extents) {
        if (total >= limit)
            break;
        ByteExtent part = extent;
        part.length = std::min(part.length, limit - total);
        wanted.push_back(part);
        total += part.length;
    }
    out.resize(total);
    return ReadExtents(wanted, out.data());
}
