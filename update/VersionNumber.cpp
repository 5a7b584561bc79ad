/*
 * Compares product versions as decimal numbers. IsNewer parses both texts with ParseVersionNumber,
 * which finds the extent of the number itself and then converts just that part; a text without a
 * number counts as 0.
 */
#include "update/VersionNumber.h"

#include <charconv>
#include <cmath>

namespace UpdateVersion {

double ParseVersionNumber(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Digits and at most one decimal point; an exponent or anything else ends the number.
    size_t end = pos;
    bool seenPoint = false;
    bool seenDigit = false;
    while (end < text.size()) {
        const char c = text[end];
        if (c >= '0' && c <= '9') {
            seenDigit = true;
        } else if (c == '.' && !seenPoint) {
            // A second point ends the number, so "1.8.7" is read as 1.8.
            seenPoint = true;
        } else {
            break;
        }
        ++end;
    }
    if (!seenDigit)
        return 0.0;
    double value = 0.0;
    // from_chars accepts no plus sign, hence the sign handled above. It ignores the locale, and a
    // number out of range gives 0.
    const auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + end, value, std::chars_format::fixed);
    if (ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

bool IsNewer(std::string_view localVersion, std::string_view serverVersion)
{
    return ParseVersionNumber(localVersion) < ParseVersionNumber(serverVersion);
}

} // namespace UpdateVersion
