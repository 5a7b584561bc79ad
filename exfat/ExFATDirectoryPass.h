// The directory pass of an exFAT volume: every folder from the root down, live and
// deleted entry sets alike, with where each file's content lies and whether it survives.
//
// A live file's clusters come from its stream: one run when NoFatChain is set, else its
// FAT chain. A deleted file's chain is gone (the FAT entries are free to be reused), so
// its content is taken as consecutive clusters from its first cluster, as undelete tools
// do; when the allocation bitmap shows any of them in use again, another file has taken
// them and the deleted file is overwritten. The files inside a deleted folder count as
// deleted with it. Folders are read once each (a folder that names one already read is
// passed over) and to a bounded depth.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "exfat/ExFATAllocation.h"
#include "exfat/ExFATBootSector.h"
#include "exfat/ExFATEntrySets.h"

class CLogicalDriver;

// Folders deeper than this are not read (a path of 255 characters holds fewer).
constexpr uint32_t EXFAT_MAX_FOLDER_DEPTH = 128;
// The largest directory the format allows.
constexpr uint64_t EXFAT_MAX_DIRECTORY_BYTES = 256ull * 1024 * 1024;

struct ExFATNamedEntry {
    ExFATEntrySet set;
    int parent = -1;                  // the folder's index in the pass's entries; -1: the root
    uint64_t setOffset = UINT64_MAX;  // the device byte offset of its File entry
    bool deleted = false;             // the set, or a folder above it, was deleted
    bool consecutiveGuess = false;    // deleted with a FAT chain: consecutive clusters assumed
    ChainResult chain = ChainResult::Complete;
    bool overwritten = false;         // deleted, and clusters of it are in use again
    std::vector<ClusterRun> runs;     // the clusters of its content, in order

    // Every byte of the content can be read where it was written.
    bool Intact() const { return chain == ChainResult::Complete && !overwritten; }
};

struct ExFATDirectoryPassResult {
    std::vector<ExFATNamedEntry> entries;   // folders before what they hold
    bool hasLabel = false;
    std::string label;
    bool bitmapRead = false;
    uint32_t foldersRead = 0;
    uint32_t damagedSets = 0;               // sets passed over (see ParseExFATDirectory)
    // Clusters of the file system's own structures: the folders read, the allocation
    // bitmap and the up-case table.
    std::vector<ClusterRun> metadataRuns;
    bool stopped = false;
};

// Reads the root (a FAT chain from the boot sector's root cluster) and every folder below
// it. `stopRequested`, when given, is asked between folders; a stop ends the pass with
// what it has read. False when the root cannot be read at all.
bool RunExFATDirectoryPass(CLogicalDriver& driver, const ExFATBootSector& boot, ExFATDirectoryPassResult& result,
                           const std::function<bool()>& stopRequested = {});

// Only the root's own entries: the label, the bitmap and the up-case table (for opening
// a volume, which needs its label but not its files).
bool ReadExFATRootListing(CLogicalDriver& driver, const ExFATBootSector& boot, ExFATDirectoryListing& listing);
