/*
 * Walks the folder tree from the root and records the entry sets it finds with their clusters,
 * state and parent. The bitmap is loaded before the first listing is gone through, because deleted
 * entries are judged by it. Listings are handled depth first: an entry is located, appended to the
 * result and, if it is a folder, read at once, which leads back to the same step for its own
 * listing. The result and the set of visited folders are shared by the whole recursion.
 */
#include "exfat/ExFATDirectoryPass.h"

#include <algorithm>
#include <unordered_set>

#include "engine/Driver.h"

namespace {

// Unreadable sectors of a folder read as entries that are not in use, so the entries
// after them are still read.
constexpr uint8_t UNREADABLE_FOLDER_FILL = 0x01;

class CPass {
public:
    CPass(CLogicalDriver& driver, const ExFATBootSector& boot, ExFATDirectoryPassResult& result,
          const std::function<bool()>& stopRequested)
        : m_driver(driver), m_allocation(driver, boot), m_boot(boot), m_result(result), m_stop(stopRequested)
    {
    }

    bool ReadRoot(ExFATDirectoryListing& listing)
    {
        std::vector<ClusterRun> runs;
        // The chain's verdict is not looked at: a root whose chain breaks off is still read as far
        // as it goes, and one without any cluster fails below.
        m_allocation.Runs(m_boot.rootCluster, UINT64_MAX, false, runs, MaxFolderClusters());
        std::vector<uint8_t> bytes;
        if (runs.empty() || !m_allocation.ReadRuns(runs, EXFAT_MAX_DIRECTORY_BYTES, bytes, UNREADABLE_FOLDER_FILL))
            return false;
        m_visited.insert(m_boot.rootCluster);
        AddMetadata(runs);
        m_rootRuns = runs;
        listing = ParseExFATDirectory(bytes.data(), bytes.size());
        return true;
    }

    bool Run()
    {
        ExFATDirectoryListing root;
        if (!ReadRoot(root))
            return false;
        m_result.hasLabel = root.hasLabel;
        m_result.label = root.label;
        if (root.bitmapCluster != 0) {
            // If this fails, no cluster counts as in use and deleted files are not marked
            // overwritten; bitmapRead tells the caller which case it is.
            m_result.bitmapRead = m_allocation.LoadBitmap(root.bitmapCluster, root.bitmapBytes);
            AddMetadataOf(root.bitmapCluster, root.bitmapBytes);
        }
        if (root.upcaseCluster != 0)
            AddMetadataOf(root.upcaseCluster, root.upcaseBytes);
        ++m_result.foldersRead;
        AddListing(root, m_rootRuns, -1, false, 1);
        return true;
    }

private:
    uint64_t MaxFolderClusters() const
    {
        // With clusters of 32 KiB this allows 8192 of them. It bounds the walk of the root's
        // chain, which has no length of its own.
        return std::max<uint64_t>(EXFAT_MAX_DIRECTORY_BYTES / m_allocation.ClusterBytes(), 1);
    }

    void AddMetadata(const std::vector<ClusterRun>& runs)
    {
        m_result.metadataRuns.insert(m_result.metadataRuns.end(), runs.begin(), runs.end());
    }

    void AddMetadataOf(uint32_t first, uint64_t bytes)
    {
        std::vector<ClusterRun> runs;
        m_allocation.Runs(first, bytes, false, runs);
        AddMetadata(runs);
    }

    // The device byte offset of a byte of a folder's content.
    uint64_t OffsetIn(const std::vector<ClusterRun>& runs, uint64_t at, CLogicalDriver& driver) const
    {
        // With clusters of 4096 bytes and runs {10,2}, {30,1}, byte 9000 lies past the first run's
        // 8192 and so 808 bytes into cluster 30.
        for (const ClusterRun& run : runs) {
            const uint64_t runBytes = uint64_t(run.count) * m_allocation.ClusterBytes();
            if (at < runBytes) {
                const uint64_t base = driver.UnitByteOffset(run.first);
                return base == UINT64_MAX ? UINT64_MAX : base + at;
            }
            at -= runBytes;
        }
        return UINT64_MAX;
    }

    void AddListing(const ExFATDirectoryListing& listing, const std::vector<ClusterRun>& folderRuns, int parent,
                    bool deletedFolder, uint32_t depth)
    {
        m_result.damagedSets += listing.damagedSets;
        for (const ExFATEntrySet& set : listing.sets) {
            // Lets a stop inside a subfolder unwind the levels above it, keeping what was
            // gathered.
            if (m_result.stopped)
                return;
            ExFATNamedEntry entry;
            entry.set = set;
            entry.parent = parent;
            entry.setOffset = OffsetIn(folderRuns, uint64_t(set.entryIndex) * EXFAT_ENTRY_BYTES, m_driver);
            entry.deleted = deletedFolder || !set.inUse;
            Locate(entry);
            // Held as an index because reading a folder appends to entries and may move them in
            // memory.
            const int index = int(m_result.entries.size());
            m_result.entries.push_back(std::move(entry));
            if (m_result.entries[index].set.IsDirectory())
                ReadFolder(index, depth + 1);
        }
    }

    // Where the content lies and whether it survives.
    void Locate(ExFATNamedEntry& entry)
    {
        const ExFATEntrySet& set = entry.set;
        const uint64_t length = set.dataLength;
        const bool consecutive = set.noFatChain || entry.deleted;
        entry.consecutiveGuess = entry.deleted && !set.noFatChain;
        if (length == 0) {
            entry.chain = ChainResult::Complete;
            return;
        }
        entry.chain = m_allocation.Runs(set.firstCluster, length, consecutive, entry.runs);
        // A deleted file's clusters that the bitmap shows in use belong to another file now.
        entry.overwritten = entry.deleted && m_allocation.AnyInUse(entry.runs);
    }

    void ReadFolder(int index, uint32_t depth)
    {
        if (m_stop && m_stop()) {
            m_result.stopped = true;
            return;
        }
        // The visited test comes last, so a folder turned down for another reason does not claim
        // its cluster, and a later set naming it can still be read. This reference holds only
        // until AddListing appends, hence the copies of runs and deleted below.
        const ExFATNamedEntry& folder = m_result.entries[index];
        // An overwritten deleted folder holds another file's bytes now; a folder read
        // before (a loop, or two sets naming one folder) is not read again.
        if (depth > EXFAT_MAX_FOLDER_DEPTH || folder.runs.empty() || folder.overwritten ||
            !m_visited.insert(folder.set.firstCluster).second)
            return;
        const uint64_t bytes = std::min(folder.set.dataLength, EXFAT_MAX_DIRECTORY_BYTES);
        const std::vector<ClusterRun> runs = folder.runs;
        std::vector<uint8_t> content;
        if (!m_allocation.ReadRuns(runs, bytes, content, UNREADABLE_FOLDER_FILL))
            return;
        // A deleted folder's clusters no longer belong to the file system's structures.
        if (!folder.deleted)
            AddMetadata(runs);
        const bool deleted = folder.deleted;
        ++m_result.foldersRead;
        AddListing(ParseExFATDirectory(content.data(), content.size()), runs, index, deleted, depth);
    }

    CLogicalDriver& m_driver;
    CExFATAllocation m_allocation;
    const ExFATBootSector& m_boot;
    std::vector<ClusterRun> m_rootRuns;
    ExFATDirectoryPassResult& m_result;
    const std::function<bool()>& m_stop;
    std::unordered_set<uint32_t> m_visited;
};

} // namespace

bool RunExFATDirectoryPass(CLogicalDriver& driver, const ExFATBootSector& boot, ExFATDirectoryPassResult& result,
                           const std::function<bool()>& stopRequested)
{
    // Clears what an earlier pass left, since the pass only adds to the lists and counters.
    result = {};
    CPass pass(driver, boot, result, stopRequested);
    return pass.Run();
}

bool ReadExFATRootListing(CLogicalDriver& driver, const ExFATBootSector& boot, ExFATDirectoryListing& listing)
{
    // ReadRoot also notes the root's clusters as metadata, so it needs a result to write to even
    // when only the listing is wanted.
    ExFATDirectoryPassResult unused;
    CPass pass(driver, boot, unused, {});
    return pass.ReadRoot(listing);
}
