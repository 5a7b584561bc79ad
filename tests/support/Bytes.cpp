/*
 * Writes integers and text into an existing buffer at a given offset, and reads a whole file into
 * a new one. The wider integer writers split their value into halves and hand these to the
 * narrower ones. Nothing here grows or checks the buffer, so the caller must size it before
 * writing.
 */
#include "tests/support/Bytes.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

void PutLE16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Low half first: 0x11223344 is stored as 44 33 22 11.
void PutLE32(Bytes& b, size_t at, uint32_t v)
{
    PutLE16(b, at, static_cast<uint16_t>(v));
    PutLE16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

void PutLE64(Bytes& b, size_t at, uint64_t v)
{
    PutLE32(b, at, static_cast<uint32_t>(v));
    PutLE32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

void PutBE16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void PutBE32(Bytes& b, size_t at, uint32_t v)
{
    PutBE16(b, at, static_cast<uint16_t>(v >> 16));
    PutBE16(b, at + 2, static_cast<uint16_t>(v));
}

// Writes text.size() bytes and nothing more: no length, no terminating zero.
void PutText(Bytes& b, size_t at, const std::string& text)
{
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

Bytes ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
