// Where an exFAT file's content lies: its clusters, from the allocation table (FAT) or as
// one run of consecutive clusters, and whether clusters are in use by the allocation
// bitmap. Every cluster number and every chain is checked: a chain ends at the first
// entry that does not lead to another cluster of the heap, and a chain that comes back
// to a cluster it has passed is cut there.
#pragma once

#include <cstdint>
#include <vector>

#include "exfat/ExFATBootSector.h"

class CLogicalDriver;

// A run of consecutive clusters.
struct ClusterRun {
    uint32_t first = 0;
    uint32_t count = 0;
};

// How a content's clusters came out.
enum class ChainResult {
    Complete,    // every cluster the length needs
    Short,       // the chain (or the heap) ended before the length was covered
    Looped,      // the chain came back to a cluster it had passed
    OutOfHeap,   // the first cluster is not a cluster of the heap
};

class CExFATAllocation {
public:
    // The driver reads the FAT (sectors of the boot sector's size) and clusters (its units).
    CExFATAllocation(CLogicalDriver& driver, const ExFATBootSector& boot);

    // The clusters of `bytes` of content from `first`: consecutive ones, or by the FAT.
    // With bytes == UINT64_MAX a FAT chain is followed to its end (the root directory,
    // which has no length) up to maxClusters. Runs of neighbouring clusters are joined.
    ChainResult Runs(uint32_t first, uint64_t bytes, bool consecutive, std::vector<ClusterRun>& runs,
                     uint64_t maxClusters = UINT64_MAX);

    // The FAT entry of a cluster of the heap; false when the FAT cannot be read.
    bool NextCluster(uint32_t cluster, uint32_t& next);

    // Reads the allocation bitmap (its clusters by the FAT, as the root's bitmap entry
    // gives them). False when it cannot be read: InUse then answers false.
    bool LoadBitmap(uint32_t firstCluster, uint64_t bytes);
    bool HasBitmap() const { return !m_bitmap.empty(); }
    bool InUse(uint32_t cluster) const;
    bool AnyInUse(const std::vector<ClusterRun>& runs) const;

    // Reads `bytes` of content that lies in these runs into `out` (resized to what the
    // runs hold, at most bytes). Sectors that cannot be read are filled with `fill`.
    // False when out cannot be had.
    bool ReadRuns(const std::vector<ClusterRun>& runs, uint64_t bytes, std::vector<uint8_t>& out, uint8_t fill);

    uint32_t ClusterBytes() const { return m_clusterBytes; }
    uint32_t HighestCluster() const { return m_highestCluster; }
    bool IsHeapCluster(uint32_t cluster) const { return cluster >= 2 && cluster <= m_highestCluster; }

private:
    CLogicalDriver& m_driver;
    uint64_t m_fatSector = 0;
    uint32_t m_bytesPerSector = 0;
    uint32_t m_clusterBytes = 0;
    uint32_t m_highestCluster = 0;
    // One window of the FAT, read as a whole: chains mostly go forward through it.
    std::vector<uint8_t> m_window;
    uint64_t m_windowFirstEntry = UINT64_MAX;
    std::vector<uint8_t> m_bitmap;
};
