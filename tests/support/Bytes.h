// Bytes for the tests: fields written into a buffer in either byte order, and a file read
// whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

void PutLE16(Bytes& b, size_t at, uint16_t v);
void PutLE32(Bytes& b, size_t at, uint32_t v);
void PutLE64(Bytes& b, size_t at, uint64_t v);
void PutBE16(Bytes& b, size_t at, uint16_t v);
void PutBE32(Bytes& b, size_t at, uint32_t v);
void PutText(Bytes& b, size_t at, const std::string& text);

// The whole file; throws when it cannot be read.
Bytes ReadFileBytes(const std::filesystem::path& path);
