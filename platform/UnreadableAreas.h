// The unreadable areas of a device: byte ranges whose sectors failed to read, kept as a
// sorted set of merged intervals. A sector is asked for once: later reads of a known
// area get zeros without troubling the device (the kernel has retried it already).
//
// Memory is bounded however many areas there are: past MAX_AREAS the two areas with the
// smallest gap between them become one, so a medium failing every other sector ends up
// described by fewer, wider areas (the gaps then count as unreadable too).
// All members may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

struct ByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;   // one past the last byte
    uint64_t Length() const { return end - begin; }
    bool operator==(const ByteRange&) const = default;
};

class CUnreadableAreas {
public:
    static constexpr size_t MAX_AREAS = 1 << 16;

    explicit CUnreadableAreas(size_t maxAreas = MAX_AREAS) : m_nMaxAreas(maxAreas < 2 ? 2 : maxAreas) {}

    // Bytes [begin, end) cannot be read; merged with the areas they touch.
    void Add(uint64_t begin, uint64_t end);
    // Whether any byte of [begin, end) lies in an area.
    bool Overlaps(uint64_t begin, uint64_t end) const;
    // How many bytes of [begin, end) lie in areas.
    uint64_t CountIn(uint64_t begin, uint64_t end) const;
    // The areas that overlap [begin, end), cut to it, in order.
    std::vector<ByteRange> Within(uint64_t begin, uint64_t end) const;
    // The area that ends exactly at `position` or contains the byte before it; empty
    // when the byte before `position` is readable or unknown.
    ByteRange AreaEndingAt(uint64_t position) const;

    std::vector<ByteRange> Areas() const;
    size_t Count() const;
    uint64_t TotalBytes() const;
    void Clear();

private:
    void MergeClosestPair();

    mutable std::mutex m_lock;
    std::map<uint64_t, uint64_t> m_areas;   // begin -> end, disjoint and not touching
    uint64_t m_nTotal = 0;
    size_t m_nMaxAreas;
};
