// The pass of names on a FAT12/16/32 volume: walks the root and every folder reachable
// from it, live and deleted, and describes each file and folder it finds (long names,
// times, where the content lies) for the scan.
//
// A live file's content follows its cluster chain, so fragmented files come back whole.
// A deleted file's chain was cleared when it was deleted: its content is taken as the
// consecutive clusters from its first one, and only when all of them are still free (a
// cluster that another file took means its data is gone). A deleted folder is read as
// consecutive free clusters that look like directory entries. Chains that loop or leave
// the volume, folders that point back to an ancestor, sizes beyond the volume and first
// clusters outside it end a file or a folder, never the pass.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/KnownFiles.h"
#include "fat/FATBootSector.h"
#include "fat/FATTable.h"

class CLogicalDriver;

class CFATDirectoryReader {
public:
    CFATDirectoryReader(CLogicalDriver& driver, const FATBootSector& boot, const FATGeometry& geometry,
                        const CFATTable& table);

    // Describes every file and folder reachable from the root into the listing. False
    // when the root itself cannot be read.
    bool Read(KnownListing& listing);

    // Folders deeper than this are not entered (a path of FAT is at most 260 characters).
    static constexpr int MAX_DEPTH = 128;
    // A folder holds at most 65,536 entries (2 MiB).
    static constexpr uint64_t MAX_FOLDER_BYTES = 65536ull * 32;

private:
    struct Folder {
        std::vector<std::string> path;   // from the root down, the folder's own name last
        uint32_t firstCluster = 0;       // 0: the fixed root region of FAT12/16
        bool deleted = false;
        int depth = 0;
    };

    bool ReadFolderBytes(const Folder& folder, std::vector<uint8_t>& bytes, KnownListing& listing);
    bool ReadRootRegion(std::vector<uint8_t>& bytes);
    void ReadLiveChain(uint32_t first, std::vector<uint8_t>& bytes, std::vector<UnitRun>& units);
    void ReadDeletedRun(uint32_t first, std::vector<uint8_t>& bytes);
    void ParseFolder(const Folder& folder, const std::vector<uint8_t>& bytes, KnownListing& listing,
                     std::vector<Folder>& pending);
    // Where a file's content lies; false when it cannot be placed (see the header).
    bool PlaceLive(uint32_t first, KnownEntry& entry);
    bool PlaceDeleted(uint32_t first, KnownEntry& entry);

    // The clusters of the chain being followed, to see it loop: a new stamp per chain.
    void StartChain(uint32_t first);
    // False when the cluster is in the chain already (or outside the volume).
    bool MarkInChain(uint32_t cluster);

    CLogicalDriver& m_driver;
    const FATBootSector& m_boot;
    const FATGeometry& m_geometry;
    const CFATTable& m_table;
    uint32_t m_nClusterBytes = 0;
    std::set<uint32_t> m_visitedFolders;   // first clusters of the folders read so far
    std::vector<uint32_t> m_chainMarks;    // per cluster: the stamp of the last chain through it
    uint32_t m_nChain = 0;
};
