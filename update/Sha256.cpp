/*
 * Wraps libsodium's incremental SHA-256: the constructor starts a state, Add feeds it in pieces of
 * any size and Finish takes the digest. Sha256Of runs those steps for bytes already in memory.
 */
#include "update/Sha256.h"

#include <sodium.h>

#include "update/HexText.h"

// The header reserves raw bytes to stay free of sodium.h; a larger libsodium state would overrun
// them, so the build stops instead.
static_assert(sizeof(crypto_hash_sha256_state) <= 128, "CSha256 keeps the state in 128 bytes");

namespace {

crypto_hash_sha256_state* State(unsigned char* bytes)
{
    return reinterpret_cast<crypto_hash_sha256_state*>(bytes);
}

} // namespace

CSha256::CSha256()
{
    crypto_hash_sha256_init(State(m_state));
}

void CSha256::Add(const void* data, size_t bytes)
{
    crypto_hash_sha256_update(State(m_state), static_cast<const unsigned char*>(data), bytes);
}

// Ends the computation: the state is used up, and a further digest needs a new object.
Sha256Digest CSha256::Finish()
{
    Sha256Digest digest{};
    crypto_hash_sha256_final(State(m_state), digest.data());
    return digest;
}

Sha256Digest Sha256Of(std::string_view bytes)
{
    CSha256 hash;
    hash.Add(bytes.data(), bytes.size());
    return hash.Finish();
}

std::optional<Sha256Digest> ParseSha256(std::string_view hex)
{
    Sha256Digest digest{};
    if (!ParseHex(hex, digest.data(), digest.size()))
        return std::nullopt;
    return digest;
}

std::string Sha256Hex(const Sha256Digest& digest)
{
    return ToHex(digest.data(), digest.size());
}
