/*
 * Reads a compressed stream unit by unit: the clusters a unit has allocated are gathered into one
 * buffer, and their count decides whether it is passed on raw, replaced by zeros or decompressed.
 * Decompression walks the chunk headers and gives each compressed chunk its own slice of the
 * output, so back references cannot reach into an earlier chunk. A failure at any level stops the
 * whole read.
 */
#include "ntfs/Lznt1.h"

#include <algorithm>
#include <cstring>

namespace {

// One compressed chunk into out[0 .. outBytes); false for a reference that reaches before
// the chunk's start or tokens cut short.
bool DecompressChunk(const uint8_t* in, size_t inBytes, uint8_t* out, size_t outBytes)
{
    size_t at = 0;
    size_t done = 0;
    while (at < inBytes && done < outBytes) {
        const uint8_t flags = in[at++];
        for (int bit = 0; bit < 8 && at < inBytes && done < outBytes; ++bit) {
            if (!(flags & (1 << bit))) {
                out[done++] = in[at++];
                continue;
            }
            // With nothing written yet there is nothing to refer to, and done - 1 below would wrap
            // round.
            if (at + 2 > inBytes || done == 0)
                return false;
            const uint16_t token = uint16_t(in[at] | (in[at + 1] << 8));
            at += 2;
            // At done = 16 the split is 4 offset and 12 length bits; at 17 it becomes 5 and 11.
            // Token 0x2001 at done = 3 gives back = 3 and length = 4.
            unsigned offsetBits = 4;
            for (size_t p = done - 1; p >= 0x10; p >>= 1)
                ++offsetBits;
            const unsigned lengthBits = 16 - offsetBits;
            const size_t back = (token >> lengthBits) + 1;
            size_t length = (token & ((1u << lengthBits) - 1)) + 3;
            if (back > done)
                return false;
            length = std::min(length, outBytes - done);
            // Byte by byte: a reference may overlap what it writes.
            for (size_t i = 0; i < length; ++i, ++done)
                out[done] = out[done - back];
        }
    }
    return true;
}

} // namespace

bool DecompressLznt1(const uint8_t* data, size_t bytes, uint8_t* out, size_t outBytes)
{
    std::memset(out, 0, outBytes);
    size_t at = 0;
    size_t chunkOut = 0;
    while (at + 2 <= bytes && chunkOut < outBytes) {
        const uint16_t header = uint16_t(data[at] | (data[at + 1] << 8));
        if (header == 0)
            break;
        // Header 0xB003 is a compressed chunk with 4 bytes after the header.
        const size_t length = (header & 0x0FFF) + 1;   // bytes after the header
        if (at + 2 + length > bytes)
            return false;
        const uint8_t* chunk = data + at + 2;
        const size_t room = std::min(LZNT1_CHUNK_BYTES, outBytes - chunkOut);
        if (header & 0x8000) {
            if (!DecompressChunk(chunk, length, out + chunkOut, room))
                return false;
        } else {
            std::memcpy(out + chunkOut, chunk, std::min(length, room));
        }
        // A full step even when the chunk decoded to less, so the next one starts on its
        // 4,096-byte boundary and the gap keeps the zeros set at the start.
        chunkOut += LZNT1_CHUNK_BYTES;
        at += 2 + length;
    }
    return true;
}

bool ReadCompressedStream(const std::vector<DataRun>& runs, uint32_t unitClusters, uint32_t clusterBytes, uint64_t size,
                          const std::function<bool(uint64_t lcn, uint64_t count, uint8_t* buffer)>& readClusters,
                          const std::function<bool(const uint8_t* bytes, size_t length)>& write)
{
    // Either zero would make the unit empty, and done would never advance.
    if (unitClusters == 0 || clusterBytes == 0)
        return false;
    const size_t unitBytes = size_t(unitClusters) * clusterBytes;
    std::vector<uint8_t> stored(unitBytes);
    std::vector<uint8_t> unit(unitBytes);
    size_t run = 0;
    for (uint64_t first = 0, done = 0; done < size; first += unitClusters) {
        // The unit's allocated clusters, in VCN order, read one after another.
        uint64_t allocated = 0;
        // Units ascend, so passed runs are never needed again; a run reaching into the next unit
        // stays current. This relies on runs sorted by VCN.
        while (run < runs.size() && runs[run].vcn + runs[run].length <= first)
            ++run;
        for (size_t r = run; r < runs.size() && runs[r].vcn < first + unitClusters; ++r) {
            const uint64_t from = std::max(runs[r].vcn, first);
            const uint64_t to = std::min(runs[r].vcn + runs[r].length, first + unitClusters);
            // For a unit at VCN 32, a run covering 32-35 followed by one at 38 fails, as 36 was
            // expected.
            if (from != first + allocated)
                return false;   // a gap inside the unit's allocated clusters: not a unit NTFS writes
            if (!readClusters(runs[r].lcn + (from - runs[r].vcn), to - from, stored.data() + allocated * clusterBytes))
                return false;
            allocated += to - from;
        }
        const uint8_t* bytes = unit.data();
        // With 16-cluster units, 16 allocated means raw, 0 means zeros and 5 means LZNT1 data.
        if (allocated == unitClusters)
            bytes = stored.data();
        else if (allocated == 0)
            std::memset(unit.data(), 0, unitBytes);
        else if (!DecompressLznt1(stored.data(), allocated * clusterBytes, unit.data(), unitBytes))
            return false;
        // The last unit is cut to the stream's size: with 65,536-byte units and size 70,000 the
        // second write takes 4,464 bytes.
        const size_t take = size_t(std::min<uint64_t>(unitBytes, size - done));
        if (!write(bytes, take))
            return false;
        done += take;
    }
    return true;
}
