// Reading what can be read of a failing medium.
//
// A read that fails is split: a large piece into 64 KiB pieces, those into 4 KiB pieces,
// those into single sectors, so that only the sectors that really fail are marked
// unreadable; they are delivered as zeros. Inside a long bad stretch (the bytes before a
// failing piece are unreadable already) the pieces are tried from the end backwards
// until one fails: the good tail is read, the rest is taken as part of the stretch, as
// GNU ddrescue trims. Each split has a time budget; what it leaves untried is counted
// unreadable, so a slowly failing area costs seconds, not hours.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

class CDevice;
class CUnreadableAreas;

struct SalvageResult {
    uint64_t unreadable = 0;   // bytes of the range delivered as zeros
    bool deviceGone = false;   // the device went away: the range is not to be trusted
};

struct SalvageLimits {
    std::chrono::milliseconds budget{5000};   // time on failing reads per salvaged range
};

// Reads [offset, offset + bytes) of `device` into `buffer`: readable sectors as they are,
// unreadable ones as zeros, recorded in `areas`. Ranges `areas` knows already are zeros
// without a read. The range must lie on the device.
SalvageResult SalvageRead(CDevice& device, CUnreadableAreas& areas, uint64_t offset, uint8_t* buffer, size_t bytes,
                          const SalvageLimits& limits = {});
