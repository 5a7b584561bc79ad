// UTF-16 names as file systems store them (little-endian), turned into the engine's UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// `units` UTF-16 code units at `bytes`; a lone surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(const uint8_t* bytes, size_t units);
