/*
 * Maps a file extension or a kind of find to a decoder code. The extension route lowers the last
 * characters and compares them with fixed names in a set order; the other route switches on the
 * type code and needs no text. Both fall back to DECODER_NONE.
 */
#include "display/DecoderType.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace {

// Returns the last count characters in lower case, or the whole text when it is shorter: "JPEG"
// with 3 gives "peg", "C" gives "c".
std::string LowerTail(std::string_view text, size_t count)
{
    std::string_view tail = text.size() > count ? text.substr(text.size() - count) : text;
    std::string lower(tail);
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

template <size_t N>
bool OneOf(const std::string& text, const std::array<const char*, N>& choices)
{
    return std::any_of(choices.begin(), choices.end(), [&](const char* c) { return text == c; });
}

} // namespace

int DecoderTypeForExtension(std::string_view extension)
{
    const std::string last3 = LowerTail(extension, 3);
    const std::string last4 = LowerTail(extension, 4);

    static constexpr std::array<const char*, 16> kRaw = {
        "nef", "crw", "cr2", "dng", "arw", "erf", "3fr", "dcr",
        "raw", "x3f", "mef", "raf", "mrw", "pef", "sr2", "orf"};
    // "h" and "c" match only when they are the whole extension, since a longer one leaves a longer
    // tail.
    static constexpr std::array<const char*, 10> kText = {
        "txt", "log", "ini", "inf", "bat", "h", "c", "cpp", "pas", "xml"};

    // Must come before the "bmp" test, because the last three characters of "wbmp" are "bmp".
    if (last4 == "wbmp")
        return DECODER_WBMP;
    if (last3 == "bmp")
        return DECODER_BMP;
    if (last3 == "gif")
        return DECODER_GIF;
    // The four-letter form needs its own test: the last three characters of "jpeg" are "peg".
    if (last3 == "jpg" || last4 == "jpeg")
        return DECODER_JPEG;
    if (last3 == "png")
        return DECODER_PNG;
    if (last3 == "ico")
        return DECODER_ICO;
    if (last3 == "tif" || last4 == "tiff")
        return DECODER_TIFF;
    if (last3 == "tga")
        return DECODER_TGA;
    if (last3 == "pcx")
        return DECODER_PCX;
    if (last3 == "wmf" || last3 == "emf")
        return DECODER_WMF;
    if (OneOf(last3, kRaw))
        return DECODER_RAW;
    if (OneOf(last3, kText))
        return DECODER_TEXT;
    if (last3 == "zip")
        return DECODER_ZIP;
    if (last3 == "rar")
        return DECODER_RAR;
    return DECODER_NONE;
}

int DecoderTypeForFind(FileTypeCode type)
{
    // Kinds without a case of their own leave the switch and are decided by their family below.
    switch (type) {
    case FT_BMP: return DECODER_BMP;
    case FT_GIF: return DECODER_GIF;
    case FT_JPG: return DECODER_JPEG;
    case FT_PNG: return DECODER_PNG;
    case FT_TIFF: return DECODER_TIFF;
    case FT_TGA: return DECODER_TGA;
    case FT_PCX: return DECODER_PCX;
    default: break;
    }
    // The camera RAW kinds show their embedded preview; everything else (PSD, video,
    // audio) goes the shell route.
    return FamilyOf(type) == TypeFamily::CameraRaw ? DECODER_RAW : DECODER_NONE;
}
