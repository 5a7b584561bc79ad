// The file allocation table of a FAT volume, read once into memory: the next cluster of
// every cluster's chain.
#pragma once

#include <cstdint>
#include <vector>

#include "fat/FATBootSector.h"

class CLogicalDriver;

class CFATTable {
public:
    // What a cluster's entry says.
    enum class Link { Free, Next, End, Bad };

    // Reads the first table (a piece that cannot be read is taken from the next copy, and
    // reads as free when no copy has it). False without memory or when no copy can be
    // read at all.
    bool Load(CLogicalDriver& driver, const FATBootSector& boot, const FATGeometry& geometry);

    // The entry of a data cluster (2 .. C + 1); what it links to in `next`. An entry that
    // points outside the data clusters reads as Bad.
    Link Follow(uint32_t cluster, uint32_t& next) const;
    bool IsFree(uint32_t cluster) const;
    // The first and the highest data cluster.
    static constexpr uint32_t FIRST_CLUSTER = 2;
    uint32_t HighestCluster() const { return m_nHighest; }
    bool IsDataCluster(uint32_t cluster) const { return cluster >= FIRST_CLUSTER && cluster <= m_nHighest; }

private:
    std::vector<uint32_t> m_entries;   // the raw entry of clusters 0 .. C + 1
    uint32_t m_nHighest = 0;
    uint32_t m_nFsKind = 0;
};
