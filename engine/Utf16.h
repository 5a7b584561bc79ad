// UTF-16 names as file systems store them, turned into the engine's UTF-8. An unpaired
// surrogate becomes U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::string Utf16ToUtf8(const std::vector<uint16_t>& units);
// `units` little-endian UTF-16 code units at `bytes` (as NTFS and exFAT keep names).
std::string Utf16LeToUtf8(const uint8_t* bytes, size_t units);
