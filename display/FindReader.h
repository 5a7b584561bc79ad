// Reading a find at any position, straight from its device: for the readers that need
// only parts of a find (a video's header and first frames) and must not copy it to a disk.
#pragma once

#include <cstddef>
#include <cstdint>

class CFSFile;

// Copies up to `bytes` bytes of the find's content from `position` into buffer, through
// its driver (holes read as zeros). Fewer bytes at the end of the content and where it
// cannot be read further (as ReadContent ends it); 0 past the end. Any thread.
size_t ReadFindBytesAt(const CFSFile& find, uint64_t position, uint8_t* buffer, size_t bytes);
