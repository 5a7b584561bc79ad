/*
 * Checks Ed25519 signatures with libsodium, which is initialised on first use. VerifyFileSignature
 * loads the whole file and passes its bytes to VerifySignature, where the signature's length and
 * the signature itself are tested. Every failure, from an unreadable file to a wrong length, gives
 * the same false.
 */
#include "update/Signature.h"

#include <sodium.h>

#include "update/HexText.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace {

bool InitSodium()
{
    static std::once_flag once;
    static bool ready = false;
    // sodium_init gives 0 on success, 1 when already initialised and -1 on failure, so >= 0 covers
    // both good cases. call_once keeps concurrent first callers from racing on ready.
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

} // namespace

std::optional<PublicKey> ParsePublicKey(std::string_view hex)
{
    while (!hex.empty() && (hex.front() == ' ' || hex.front() == '\t' || hex.front() == '\n' || hex.front() == '\r'))
        hex.remove_prefix(1);
    while (!hex.empty() && (hex.back() == ' ' || hex.back() == '\t' || hex.back() == '\n' || hex.back() == '\r'))
        hex.remove_suffix(1);
    PublicKey key{};
    if (!ParseHex(hex, key.data(), key.size()))
        return std::nullopt;
    return key;
}

bool VerifySignature(const std::vector<std::uint8_t>& message, const std::vector<std::uint8_t>& signature,
                     const PublicKey& key)
{
    static_assert(crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_BYTES == SIGNATURE_BYTES);
    // crypto_sign_verify_detached takes no signature length and reads 64 bytes, so a shorter
    // vector must be turned away first.
    if (!InitSodium() || signature.size() != SIGNATURE_BYTES)
        return false;
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) == 0;
}

bool VerifyFileSignature(const std::filesystem::path& path, const std::vector<std::uint8_t>& signature,
                         const PublicKey& key)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // Tested before the buffer is allocated, since the size decides how much memory is taken.
    if (ec || size > MAX_SIGNED_FILE_BYTES)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<std::uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank since its size was taken gives a short read, and one that grew still has
    // a byte to peek at; both are refused, so the bytes checked are the whole file as read.
    if (static_cast<std::uintmax_t>(in.gcount()) != size || in.peek() != std::char_traits<char>::eof())
        return false;
    return VerifySignature(bytes, signature, key);
}
