// Bytes written as hexadecimal digits, as keys, signatures and digests are in settings
// and in the update list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Exactly 2 * bytes hexadecimal digits (either case) into out; false for anything else.
bool ParseHex(std::string_view hex, std::uint8_t* out, size_t bytes);
// Lower-case hexadecimal digits.
std::string ToHex(const std::uint8_t* bytes, size_t count);
