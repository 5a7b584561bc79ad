// Reading the content of a coded file (see engine/ContentCoding.h) a unit at a time: the
// unit's stored bytes are read through the caller's reader and decoded in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/ByteExtent.h"
#include "engine/ContentCoding.h"

// Reads `bytes` of the stored stream at a device offset into buffer. Sectors that cannot
// be read come back as zeros, their count added to `unreadable`. False when nothing can
// be read there (past the device's end, or the device went away).
using StoredBytesReader = std::function<bool(uint64_t offset, uint8_t* buffer, size_t bytes, uint64_t& unreadable)>;

class CCodedContent {
public:
    CCodedContent(const std::vector<ByteExtent>& extents, const ContentCoding& coding, uint64_t size,
                  StoredBytesReader read);

    // False when there is no memory for a unit (or the coding is not one to read).
    bool Ready() const { return !m_unit.empty(); }
    uint64_t UnitCount() const;
    // The content bytes unit `index` holds (the last unit may hold fewer than its size).
    size_t UnitLength(uint64_t index) const;

    // Decodes unit `index` into Unit(). `damaged` gets how many of its content bytes are
    // not to be trusted: for a unit kept as it is, its unreadable bytes (zeros); for a
    // coded unit whose stored bytes could not all be read, the whole unit; for coded data
    // that does not decode, what follows the last soundly decoded byte (zeros, or what
    // decoded before the break). False when its stored bytes cannot be read at all: the
    // content ends before this unit.
    bool ReadUnit(uint64_t index, uint64_t& damaged);
    const uint8_t* Unit() const { return m_unit.data(); }

    // Up to `bytes` of the content from `position`, decoded; fewer at the end of the
    // content or where it cannot be read further. `damaged` adds up as in ReadUnit.
    size_t ReadAt(uint64_t position, uint8_t* buffer, size_t bytes, uint64_t& damaged);

private:
    const std::vector<ByteExtent>& m_extents;
    ContentCoding m_coding;
    uint64_t m_nSize;
    StoredBytesReader m_read;
    std::vector<uint8_t> m_unit;
    std::vector<uint8_t> m_stored;
    // Where the reading stands in the extents: the extent and where it begins in the
    // stored stream (units are mostly read in order).
    size_t m_nExtent = 0;
    uint64_t m_nExtentStart = 0;
};
