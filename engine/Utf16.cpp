/*
 * Turns UTF-16 code units into UTF-8 text. The little-endian entry point first builds native
 * units, then shares the surrogate handling and byte encoder.
 */
#include "engine/Utf16.h"

namespace {

void AppendUtf8(uint32_t code, std::string& out)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

std::string Utf16ToUtf8(const std::vector<uint16_t>& units)
{
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // Only this unit is replaced; the one after it is still decoded on its own.
            code = 0xFFFD;
        }
        AppendUtf8(code, out);
    }
    return out;
}

std::string Utf16LeToUtf8(const uint8_t* bytes, size_t units)
{
    std::vector<uint16_t> native(units);
    // Low byte first, so 41 00 becomes 0x0041; `bytes` must hold twice `units` bytes.
    for (size_t i = 0; i < units; ++i)
        native[i] = uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return Utf16ToUtf8(native);
}
