// Product versions as the update check compares them: a decimal number read from the start
// of the text ("1.860" is 1.86, so 1.100 is older than 1.9), the rest of the text ignored.
#pragma once

#include <string_view>

namespace UpdateVersion {

// The number at the start of text (leading blanks and a sign allowed), or 0 when the text
// does not begin with a number.
double ParseVersionNumber(std::string_view text);

// True only when the server's number is strictly greater than the local one.
bool IsNewer(std::string_view localVersion, std::string_view serverVersion);

} // namespace UpdateVersion
