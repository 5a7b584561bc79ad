// The run list of a non-resident attribute: which clusters hold which part of a stream.
//
// Each run begins with a header byte: its low nibble is the size in bytes of the run
// length (unsigned), its high nibble the size of the run offset (signed, relative to the
// previous run's first cluster; size 0 means a sparse run, which holds no clusters and
// reads as zeros). A header byte of 0 ends the list. Both sizes are at most 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DataRun {
    uint64_t vcn = 0;      // the stream's cluster number where the run begins
    uint64_t lcn = 0;      // the volume's cluster where it lies (unused when sparse)
    uint64_t length = 0;   // clusters
    bool sparse = false;
};

// Decodes a run list that maps VCNs from `firstVcn` on. Every run must lie within the
// volume's `clusterCount` clusters and the list must end inside its `bytes`; at most
// `maxRuns` runs. False (with `runs` emptied) for a list that breaks any of these.
bool DecodeDataRuns(const uint8_t* list, size_t bytes, uint64_t firstVcn, uint64_t clusterCount,
                    std::vector<DataRun>& runs, size_t maxRuns = 1u << 20);
