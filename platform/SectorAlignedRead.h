// Reads from devices that take only whole, aligned sectors (raw volumes and drives on
// Windows): the offset, the length and the buffer's address of every read handed to the
// device are multiples of the sector size. A request that is not is served through an
// aligned buffer that covers it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Reads `bytes` bytes at `offset` of a device of `deviceSize` bytes into `buffer` with
// readAligned, which is only ever called with aligned arguments. False when the range
// lies beyond the device or a read fails.
bool ReadSectorAligned(uint64_t offset, void* buffer, size_t bytes, uint32_t sectorSize, uint64_t deviceSize,
                       const std::function<bool(uint64_t offset, uint8_t* buffer, size_t bytes)>& readAligned);
