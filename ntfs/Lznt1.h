// NTFS compression (LZNT1). A compressed stream is cut into compression units (16 clusters
// as a rule). A unit whose clusters are all allocated is stored as it is; one with no
// clusters reads as zeros; one with fewer clusters than its length holds LZNT1 data in
// those clusters, which decompresses to the unit's bytes.
//
// LZNT1 data is a row of chunks, each decompressing to 4,096 bytes (the last may be
// shorter; what it leaves of its 4,096 bytes reads as zeros). A chunk begins with a 16-bit
// header: bits 0-11 its length minus 3 (header included), bit 15 set when compressed; a
// header of 0 ends the data. An uncompressed chunk holds its 4,096 bytes as they are. A
// compressed chunk is groups of a flag byte and up to 8 tokens, flag bit i for token i: 0 a
// literal byte, 1 a 16-bit back reference whose split between offset and length depends on
// how far into the chunk's output it stands (12 length bits at first, one fewer each time
// the position passes the next power of two from 16 on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "ntfs/DataRuns.h"

constexpr size_t LZNT1_CHUNK_BYTES = 4096;

// Decompresses one unit's data into `out` (its length is the unit's bytes; what the data
// does not fill is zeros). False for data that breaks the format (a reference before the
// chunk's start, a chunk past the data): `out` then holds what decoded before it.
bool DecompressLznt1(const uint8_t* data, size_t bytes, uint8_t* out, size_t outBytes);

// Reads `size` bytes of a compressed stream: its allocated runs (VCNs and clusters, sparse
// ones left out), the unit of `unitClusters` clusters, read through `readClusters`
// (first cluster, count, buffer); each unit's bytes go to `write` in order. False when a
// cluster cannot be read or a unit does not decompress (what came before was written).
bool ReadCompressedStream(const std::vector<DataRun>& runs, uint32_t unitClusters, uint32_t clusterBytes, uint64_t size,
                          const std::function<bool(uint64_t lcn, uint64_t count, uint8_t* buffer)>& readClusters,
                          const std::function<bool(const uint8_t* bytes, size_t length)>& write);
