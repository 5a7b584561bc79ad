// The master file table of an NTFS volume, read from the volume's own bytes: located from
// the boot sector, mapped through the runs of its own record ($MFT, record 0, which may be
// fragmented and may keep its runs in extension records), and read record by record with
// every record's fix-ups checked.
//
// Offsets here are byte offsets of the volume (its boot sector at 0).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/ByteExtent.h"
#include "ntfs/MFTRecord.h"

struct NTFSBootSector;

// Reads `bytes` at a byte offset of the volume; false when they cannot be read.
using VolumeReader = std::function<bool(uint64_t offset, uint8_t* buffer, size_t bytes)>;

struct MFTGeometry {
    uint32_t clusterBytes = 0;
    uint64_t clusterCount = 0;
    uint32_t recordBytes = 0;
    uint64_t mftCluster = 0;

    static MFTGeometry FromBootSector(const NTFSBootSector& boot);
};

// Where a stream's content lies, as the content reader takes it.
struct StreamLayout {
    std::vector<ByteExtent> extents;   // volume offsets; holes for sparse runs and the
                                       // bytes past the initialized size
    std::vector<DataRun> clusters;     // the clusters it occupies (no sparse runs)
    bool incomplete = false;           // the runs map less than its size, or were damaged
};

class CMFTReader {
public:
    CMFTReader(VolumeReader read, const MFTGeometry& geometry) : m_read(std::move(read)), m_geometry(geometry) {}

    // Reads record 0 and maps the table. False with the reason when the table cannot be
    // located or its own record is damaged.
    bool Open(std::string& why);

    uint64_t RecordCount() const { return m_recordCount; }
    const MFTGeometry& Geometry() const { return m_geometry; }

    // One record with its fix-ups applied (buffer of the record size).
    RecordCheck ReadRecord(uint64_t number, uint8_t* buffer) const;

    // Every record in order, read in large pieces; `visit` gets each record's number, its
    // check and (when valid) its bytes with the fix-ups applied. Stops when visit returns
    // false (the result is then false).
    bool ForEachRecord(const std::function<bool(uint64_t, RecordCheck, const uint8_t*)>& visit) const;

    // What a base record says, with the names and $DATA pieces of the extension records its
    // attribute list names (each checked to belong to it).
    void ReadFileRecord(uint64_t number, const uint8_t* record, MFTRecordInfo& info) const;

    // Where a stream's content lies: resident bytes inside their record (the fix-up bytes
    // taken from the record's update sequence array), or its runs.
    StreamLayout Layout(const AttributeValue& value) const;

    // A stream's content read into memory, at most `limit` bytes; false when unreadable.
    bool ReadStream(const AttributeValue& value, uint64_t limit, std::vector<uint8_t>& out) const;

    // Where a record lies on the volume (more than one extent when the table is
    // fragmented within it); false when the table's runs do not map it.
    bool MapRecord(uint64_t number, std::vector<ByteExtent>& extents) const;

private:
    // The volume extents of `length` bytes of the table from byte `at`; false where the
    // table's runs do not map them.
    bool MapTableBytes(uint64_t at, uint64_t length, std::vector<ByteExtent>& extents) const;
    bool ReadExtents(const std::vector<ByteExtent>& extents, uint8_t* buffer) const;
    bool ReadAttributeList(const MFTRecordInfo& info, const uint8_t* record, std::vector<uint8_t>& list) const;

    VolumeReader m_read;
    MFTGeometry m_geometry;
    std::vector<DataRun> m_runs;   // the table's own runs
    uint64_t m_recordCount = 0;
};
