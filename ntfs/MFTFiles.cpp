#include "ntfs/MFTFiles.h"

#include <algorithm>
#include <unordered_map>

namespace {

// No real folder tree is this deep; a chain longer than this is a loop.
constexpr size_t FOLDER_DEPTH_LIMIT = 1024;
constexpr uint64_t PROGRESS_EVERY = 4096;
constexpr size_t FILTER_BATCH = 65536;

struct Folder {
    FileReference parent;
    uint16_t sequence = 0;
    bool inUse = false;
    std::string name;
};

using FolderTable = std::unordered_map<uint64_t, Folder>;

// Whether a reference still names this folder: the same sequence number, or for a folder
// that was deleted the number its deletion raised.
bool StillNames(const Folder& folder, const FileReference& reference)
{
    if (folder.sequence == reference.sequence)
        return true;
    return !folder.inUse && uint16_t(reference.sequence + 1) == folder.sequence;
}

// The folders from the root down to `parent`; false (with the part below the break) when
// the chain does not reach the root.
bool FolderPath(const FolderTable& folders, FileReference parent, std::vector<std::string>& path)
{
    path.clear();
    std::vector<uint64_t> seen;
    bool reached = false;
    while (path.size() < FOLDER_DEPTH_LIMIT) {
        if (parent.record == MFT_ROOT_RECORD) {
            reached = true;
            break;
        }
        const auto found = folders.find(parent.record);
        if (found == folders.end() || !StillNames(found->second, parent) ||
            std::find(seen.begin(), seen.end(), parent.record) != seen.end())
            break;
        seen.push_back(parent.record);
        path.push_back(found->second.name);
        parent = found->second.parent;
    }
    std::reverse(path.begin(), path.end());
    return reached;
}

bool AnyClusterInUse(const std::vector<uint8_t>& bitmap, const std::vector<DataRun>& clusters)
{
    for (const DataRun& run : clusters)
        for (uint64_t c = run.lcn; c < run.lcn + run.length; ++c)
            if (c / 8 < bitmap.size() && (bitmap[c / 8] >> (c % 8)) & 1)
                return true;
    return false;
}

} // namespace

uint64_t ContentStart(const MFTFile& file)
{
    for (const ByteExtent& extent : file.layout.extents)
        if (!extent.isHole)
            return extent.offset;
    return UINT64_MAX;
}

bool ReadMFTFiles(const CMFTReader& reader, const MFTFileFilter& keep, const MFTProgress& progress,
                  std::vector<MFTFile>& files, MFTCounts& counts, std::vector<uint8_t>* clusterBitmap)
{
    FolderTable folders;
    std::vector<FileReference> parents;   // of each kept file, by index
    // Files wait here to be offered to the filter a batch at a time, in the order their
    // content lies on the volume: a filter that reads their first bytes then reads forward
    // through the volume instead of jumping between the table and the files.
    std::vector<std::pair<MFTFile, FileReference>> pending;
    const auto filterPending = [&] {
        std::vector<size_t> order(pending.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return ContentStart(pending[a].first) < ContentStart(pending[b].first);
        });
        std::vector<bool> wanted(pending.size(), true);
        if (keep)
            for (size_t i : order)
                wanted[i] = keep(pending[i].first);
        for (size_t i = 0; i < pending.size(); ++i) {
            if (!wanted[i])
                continue;
            ++counts.kept;
            parents.push_back(pending[i].second);
            files.push_back(std::move(pending[i].first));
        }
        pending.clear();
    };
    std::vector<uint8_t> bitmap;
    const uint64_t total = reader.RecordCount();
    const uint64_t clusterCount = reader.Geometry().clusterCount;

    const bool finished = reader.ForEachRecord([&](uint64_t number, RecordCheck check, const uint8_t* record) {
        ++counts.records;
        if (progress && number % PROGRESS_EVERY == 0 && !progress(number, total))
            return false;
        if (check == RecordCheck::Unreadable) {
            ++counts.unreadable;
            return true;
        }
        if (check == RecordCheck::BadFixups || check == RecordCheck::BadHeader) {
            ++counts.damaged;
            return true;
        }
        if (check != RecordCheck::Valid)
            return true;
        MFTRecordHeader header;
        if (!MFTRecordHeader::Parse(record, reader.Geometry().recordBytes, header)) {
            ++counts.damaged;
            return true;
        }
        if (header.IsExtension())
            return true;   // read with its base record
        ++(header.InUse() ? counts.inUse : counts.deleted);

        MFTRecordInfo info;
        reader.ReadFileRecord(number, record, info);
        if (number == MFT_BITMAP_RECORD && header.InUse()) {
            if (!reader.ReadStream(info.data, (clusterCount + 7) / 8, bitmap))
                bitmap.clear();
            return true;
        }
        if (!info.hasName)
            return true;
        if (header.IsDirectory()) {
            if (number != MFT_ROOT_RECORD)
                folders[number] = {info.name.parent, header.sequence, header.InUse(), info.name.name};
            return true;
        }
        if (number < MFT_FIRST_USER_RECORD || !info.data.present)
            return true;

        ++counts.files;
        MFTFile file;
        file.record = number;
        file.name = info.name.name;
        file.deleted = !header.InUse();
        file.compressed = info.data.Compressed();
        file.compressionUnitClusters = info.data.CompressionUnitClusters();
        file.encrypted = info.data.Encrypted();
        file.created = info.created;
        file.modified = info.modified;
        file.accessed = info.accessed;
        file.fileAttributes = info.fileAttributes;
        file.size = info.data.dataSize;
        file.layout = reader.Layout(info.data);
        file.incomplete = file.layout.incomplete || info.attributesDamaged;
        // The bitmap's record comes before every user file's, so a deleted file is marked
        // as it is read: the filter, and the caller, can tell.
        if (file.deleted)
            file.overwritten = AnyClusterInUse(bitmap, file.layout.clusters);
        pending.push_back({std::move(file), info.name.parent});
        if (pending.size() >= FILTER_BATCH)
            filterPending();
        return true;
    });
    filterPending();

    for (size_t i = 0; i < files.size(); ++i) {
        MFTFile& file = files[i];
        file.orphan = !FolderPath(folders, parents[i], file.folders);
    }
    if (finished && progress)
        progress(total, total);
    if (clusterBitmap)
        *clusterBitmap = std::move(bitmap);
    return finished;
}
