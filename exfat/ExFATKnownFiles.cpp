// The exFAT driver's files known by name: the directory pass's entries described for the
// scan, which claims their clusters, lists them in their folders and carves the rest.
#include "exfat/ExFATDriver.h"

#include "engine/KnownFiles.h"
#include "platform/StopEvent.h"

namespace {

// The attribute bits the entries show (read-only, hidden, system, archive); exFAT uses
// the FAT meanings.
constexpr uint32_t SHOWN_ATTRIBUTES = 0x01 | 0x02 | 0x04 | 0x20;

std::vector<UnitRun> UnitRuns(const std::vector<ClusterRun>& runs)
{
    std::vector<UnitRun> units;
    units.reserve(runs.size());
    for (const ClusterRun& run : runs)
        units.push_back({run.first, run.count});
    return units;
}

} // namespace

bool CExFATDriver::ListKnownFiles(KnownListing& listing)
{
    ExFATDirectoryPassResult pass;
    if (!ReadDirectories(pass, [] { return StopRequested(); }))
        return false;
    listing.explained = UnitRuns(pass.metadataRuns);
    listing.entries.reserve(pass.entries.size());
    for (const ExFATNamedEntry& entry : pass.entries) {
        // A deleted file whose clusters another file has taken (or whose first cluster
        // lies outside the heap) has nothing left to give back.
        if (entry.deleted && !entry.Intact() && !entry.set.IsDirectory())
            continue;
        KnownEntry known;
        for (int p = entry.parent; p >= 0; p = pass.entries[p].parent)
            known.folders.insert(known.folders.begin(), pass.entries[p].set.name);
        known.name = entry.set.name;
        known.isFolder = entry.set.IsDirectory();
        known.deleted = entry.deleted;
        known.created = entry.set.created;
        known.modified = entry.set.modified;
        known.accessed = entry.set.accessed;
        known.attributes = entry.set.attributes & SHOWN_ATTRIBUTES;
        if (!known.isFolder) {
            known.size = entry.set.dataLength;
            known.extents = ContentExtents(entry);
            known.units = UnitRuns(entry.runs);
        }
        listing.entries.push_back(std::move(known));
    }
    return true;
}
