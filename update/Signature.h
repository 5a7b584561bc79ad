// Ed25519 detached signatures of downloaded files (libsodium): a file is accepted only
// when its 64-byte signature, made over the file's exact bytes with the maker's secret
// key, verifies against the maker's 32-byte public key.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

using PublicKey = std::array<std::uint8_t, 32>;
inline constexpr size_t SIGNATURE_BYTES = 64;
// Files larger than this are not read for verification (and so never accepted).
inline constexpr std::uintmax_t MAX_SIGNED_FILE_BYTES = std::uintmax_t(1) << 30;

// A public key written as 64 hexadecimal digits (blanks around it ignored), or nothing.
std::optional<PublicKey> ParsePublicKey(std::string_view hex);

// True when signature is a valid signature of the bytes of the file at path.
bool VerifyFileSignature(const std::filesystem::path& path, const std::vector<std::uint8_t>& signature,
                         const PublicKey& key);

// True when signature is a valid signature of message.
bool VerifySignature(const std::vector<std::uint8_t>& message, const std::vector<std::uint8_t>& signature,
                     const PublicKey& key);
