#include "ntfs/Lznt1.h"

#include <algorithm>
#include <cstring>

namespace {

// One compressed chunk into out[0 .. outBytes); false for a reference that reaches before
// the chunk's start or tokens cut short.
bool DecompressChunk(const uint8_t* in, size_t inBytes, uint8_t* out, size_t outBytes)
{
    size_t at = 0;
    size_t done = 0;
    while (at < inBytes && done < outBytes) {
        const uint8_t flags = in[at++];
        for (int bit = 0; bit < 8 && at < inBytes && done < outBytes; ++bit) {
            if (!(flags & (1 << bit))) {
                out[done++] = in[at++];
                continue;
            }
            if (at + 2 > inBytes || done == 0)
                return false;
            const uint16_t token = uint16_t(in[at] | (in[at + 1] << 8));
            at += 2;
            unsigned offsetBits = 4;
            for (size_t p = done - 1; p >= 0x10; p >>= 1)
                ++offsetBits;
            const unsigned lengthBits = 16 - offsetBits;
            const size_t back = (token >> lengthBits) + 1;
            size_t length = (token & ((1u << lengthBits) - 1)) + 3;
            if (back > done)
                return false;
            length = std::min(length, outBytes - done);
            // Byte by byte: a reference may overlap what it writes.
            for (size_t i = 0; i < length; ++i, ++done)
                out[done] = out[done - back];
        }
    }
    return true;
}

} // namespace

bool DecompressLznt1(const uint8_t* data, size_t bytes, uint8_t* out, size_t outBytes, size_t* sound)
{
    std::memset(out, 0, outBytes);
    if (sound)
        *sound = outBytes;
    size_t at = 0;
    size_t chunkOut = 0;
    while (at + 2 <= bytes && chunkOut < outBytes) {
        const uint16_t header = uint16_t(data[at] | (data[at + 1] << 8));
        if (header == 0)
            break;
        const size_t length = (header & 0x0FFF) + 1;   // bytes after the header
        const uint8_t* chunk = data + at + 2;
        const size_t room = std::min(LZNT1_CHUNK_BYTES, outBytes - chunkOut);
        bool decoded = at + 2 + length <= bytes;
        if (decoded && (header & 0x8000))
            decoded = DecompressChunk(chunk, length, out + chunkOut, room);
        else if (decoded)
            std::memcpy(out + chunkOut, chunk, std::min(length, room));
        if (!decoded) {
            if (sound)
                *sound = chunkOut;
            return false;
        }
        chunkOut += LZNT1_CHUNK_BYTES;
        at += 2 + length;
    }
    return true;
}

namespace {

class CLznt1Decoder : public IUnitDecoder {
public:
    const char* Name() const override { return "lznt1"; }
    size_t Decode(const uint8_t* stored, size_t storedBytes, uint8_t* out, size_t outBytes) const override
    {
        size_t sound = outBytes;
        DecompressLznt1(stored, storedBytes, out, outBytes, &sound);
        return sound;
    }
};

} // namespace

const IUnitDecoder& Lznt1Decoder()
{
    static const CLznt1Decoder decoder;
    return decoder;
}
