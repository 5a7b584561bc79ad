// A piece of a file's content on the device: `length` bytes at byte `offset` of the
// device (or image) the driver reads, a partition's own offset included. A hole is
// `length` bytes that read as zeros and lie nowhere (a sparse run of a file system, the
// bytes past a valid-data length). A file's content is its extents one after another.
#pragma once

#include <cstdint>

struct ByteExtent {
    uint64_t offset = 0;   // unused for a hole
    uint64_t length = 0;
    bool isHole = false;
};
