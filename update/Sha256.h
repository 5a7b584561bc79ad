// SHA-256 digests of update files (libsodium), computed while the bytes arrive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using Sha256Digest = std::array<std::uint8_t, 32>;

class CSha256 {
public:
    CSha256();
    void Add(const void* data, size_t bytes);
    Sha256Digest Finish();

private:
    alignas(16) unsigned char m_state[128];   // crypto_hash_sha256_state, kept opaque here
};

Sha256Digest Sha256Of(std::string_view bytes);

// 64 hexadecimal digits (either case) as a digest, or nothing.
std::optional<Sha256Digest> ParseSha256(std::string_view hex);
// The digest as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const Sha256Digest& digest);
