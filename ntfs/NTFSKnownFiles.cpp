// The files an NTFS volume knows by name, for the scan: read from the master file table.
#include <algorithm>

#include "engine/CodedContent.h"
#include "ntfs/Lznt1.h"
#include "ntfs/MFTFiles.h"
#include "ntfs/MFTReader.h"
#include "ntfs/NTFSDriver.h"
#include "platform/StopEvent.h"

namespace {

// The runs of set bits of the cluster bitmap, as units (unit u is cluster u).
std::vector<UnitRun> ClustersInUse(const std::vector<uint8_t>& bitmap, uint64_t clusterCount)
{
    std::vector<UnitRun> runs;
    const uint64_t limit = std::min<uint64_t>({clusterCount, uint64_t(bitmap.size()) * 8, uint64_t(UINT32_MAX) + 1});
    uint64_t first = 0;
    bool inRun = false;
    const auto step = [&](uint64_t at, bool set) {
        if (set && !inRun)
            first = at;
        else if (!set && inRun)
            runs.push_back({uint32_t(first), at - first});
        inRun = set;
    };
    for (uint64_t c = 0; c < limit;) {
        const uint8_t byte = bitmap[c / 8];
        if (c % 8 == 0 && c + 8 <= limit && (byte == 0x00 || byte == 0xFF)) {
            step(c, byte == 0xFF);   // eight clusters alike: taken at once
            c += 8;
        } else {
            step(c, (byte >> (c % 8)) & 1);
            ++c;
        }
    }
    step(limit, false);
    return runs;
}

// How a file's content is kept: compressed streams in LZNT1 units.
ContentCoding CodingOf(const StreamLayout& layout)
{
    if (layout.compressionUnitBytes == 0)
        return {};
    return {&Lznt1Decoder(), layout.compressionUnitBytes};
}

} // namespace

bool CNTFSDriver::ListKnownFiles(KnownListing& listing)
{
    const uint64_t volumeStart = DeviceOffset(0, m_nBytesPerSector);
    const VolumeReader read = [this, volumeStart](uint64_t offset, uint8_t* buffer, size_t bytes) {
        return ReadDeviceBytes(volumeStart + offset, buffer, bytes);
    };
    CMFTReader reader(read, MFTGeometry::FromBootSector(m_boot));
    std::string why;
    if (!reader.Open(why))
        return false;

    // Only files whose first bytes show a known kind are kept (the scan decides which
    // kinds are wanted); the clusters of every other live file are accounted for by the
    // cluster bitmap, so the table's millions of other files are never held.
    const MFTFileFilter keep = [&](MFTFile& file) {
        // Encrypted content cannot be read without its key: such files are not offered
        // (their clusters, in use, are not carved either). Compressed ones are read
        // through their units.
        if (file.encrypted || file.incomplete || file.size == 0 || file.layout.extents.empty())
            return false;
        // A deleted file whose clusters are in use again is listed only on request; its
        // first bytes may be another file's now, so its name may tell its kind instead.
        if (file.deleted && file.overwritten) {
            if (!m_bListOverwritten)
                return false;
            if (FileTypeForFileName(file.name) != FT_NONE)
                return true;   // else its first bytes decide, below
        }
        const ByteExtent& first = file.layout.extents.front();
        uint8_t header[12] = {};
        bool headerRead = false;
        if (file.layout.compressionUnitBytes != 0) {
            uint64_t damaged = 0;
            CCodedContent content(file.layout.extents, CodingOf(file.layout), file.size,
                                  [&read](uint64_t offset, uint8_t* buffer, size_t bytes, uint64_t&) {
                                      return read(offset, buffer, bytes);
                                  });
            headerRead = content.ReadAt(0, header, sizeof header, damaged) > 0;
        } else {
            const size_t bytes = size_t(std::min<uint64_t>({sizeof header, first.length, file.size}));
            headerRead = !first.isHole && read(first.offset, header, bytes);
        }
        return headerRead && m_pRecogniser && m_pRecogniser->IdentifyHeader(header) != FT_NONE;
    };
    const MFTProgress progress = [](uint64_t, uint64_t) { return !StopRequested(); };
    std::vector<MFTFile> files;
    std::vector<uint8_t> bitmap;
    m_mftCounts = {};
    ReadMFTFiles(reader, keep, progress, files, m_mftCounts, &bitmap);

    // Handed over in the order their content lies on the volume: the scan reads each
    // file's first bytes in this order, forward through the volume.
    std::stable_sort(files.begin(), files.end(), [](const MFTFile& a, const MFTFile& b) {
        return ContentStart(a) < ContentStart(b);
    });
    listing.explained = ClustersInUse(bitmap, reader.Geometry().clusterCount);
    listing.entries.reserve(files.size());
    for (MFTFile& file : files) {
        KnownEntry entry;
        // Deleted files, and files whose folder chain is broken, go below DeletedFiles
        // with what is known of their folders.
        entry.belowDeletedFiles = file.deleted || file.orphan;
        entry.folders = std::move(file.folders);
        entry.name = std::move(file.name);
        entry.deleted = file.deleted;
        entry.orphan = file.orphan;
        entry.overwritten = file.deleted && file.overwritten;
        entry.size = file.size;
        entry.created = file.created;
        entry.modified = file.modified;
        entry.accessed = file.accessed;
        entry.attributes = file.fileAttributes & 0x27;   // read-only, hidden, system, archive
        for (ByteExtent extent : file.layout.extents) {
            if (!extent.isHole)
                extent.offset += volumeStart;
            entry.extents.push_back(extent);
        }
        entry.coding = CodingOf(file.layout);
        for (const DataRun& run : file.layout.clusters)
            if (run.lcn <= UINT32_MAX)
                entry.units.push_back({uint32_t(run.lcn), run.length});
        listing.entries.push_back(std::move(entry));
    }
    return true;
}
