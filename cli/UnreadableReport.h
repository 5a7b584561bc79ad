// What the command line tells about a failing medium: the unreadable areas the scan met,
// as a short summary for people and as a GNU ddrescue map, so that the user can image
// the card with ddrescue next without asking its bad sectors again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/UnreadableAreas.h"

// "4096" -> "4,096": byte counts as people read them.
std::string GroupedNumber(uint64_t value);

// "damaged: 4,096 bytes unreadable", or empty for a sound find.
std::string DamageText(uint64_t unreadableBytes);

// "3 unreadable areas, 1,118,208 bytes: 0xA00000 (4,096 bytes), ..." with the first few areas;
// empty when there are none.
std::string UnreadableSummary(const std::vector<ByteRange>& areas, size_t shown = 5);

// The map of a device of `deviceBytes` bytes in GNU ddrescue's mapfile format: the
// unreadable areas as bad sectors ('-'), everything else as not tried ('?'), because the
// scan read only part of the device and vouches for nothing else. ddrescue then copies
// all the rest and leaves the bad sectors for its retry passes.
std::string DdrescueMap(const std::vector<ByteRange>& areas, uint64_t deviceBytes, const std::string& creator);

// Writes the map into `path` (replacing a file there). False with a one-line reason.
bool WriteDdrescueMap(const std::string& path, const std::string& text, std::string& error);
