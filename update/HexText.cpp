/*
 * Converts bytes to hexadecimal text and back, strict about length and digits when reading.
 */
#include "update/HexText.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool ParseHex(std::string_view hex, std::uint8_t* out, size_t bytes)
{
    if (hex.size() != bytes * 2)
        return false;
    for (size_t i = 0; i < bytes; ++i) {
        const int high = HexValue(hex[2 * i]);
        const int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // "2f" gives 2 * 16 + 15 = 47. When a later pair is bad, the bytes before it have already
        // been written, so out is meaningful only after true.
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

std::string ToHex(const std::uint8_t* bytes, size_t count)
{
    static const char* const DIGITS = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 15];
    }
    return text;
}
