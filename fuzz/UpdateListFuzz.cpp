// Feeds arbitrary bytes to the profile reader and the update list's checks, as a list
// that the maker signed (so that the checks past the signature are reached) and as one
// signed for other bytes. Whatever the bytes: lookups return at most their buffer, a list
// signed for other bytes is always refused, and an accepted list is newer than the
// installed version and gives the size and SHA-256 of every file.
#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "update/ProfileFile.h"
#include "update/UpdateList.h"
#include "update/VersionNumber.h"

namespace {

struct CFuzzKeys {
    CFuzzKeys()
    {
        if (sodium_init() < 0)
            std::abort();
        unsigned char seed[crypto_sign_SEEDBYTES] = {1, 2, 3, 4, 5, 6, 7, 8};
        crypto_sign_seed_keypair(pub.data(), secret, seed);
    }
    std::vector<std::uint8_t> Sign(std::string_view bytes) const
    {
        std::vector<std::uint8_t> signature(crypto_sign_BYTES);
        crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(bytes.data()),
                             bytes.size(), secret);
        return signature;
    }
    PublicKey pub{};
    unsigned char secret[crypto_sign_SECRETKEYBYTES] = {};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const CFuzzKeys keys;
    if (size > 64 * 1024)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    CProfileFile profile;
    profile.Parse(bytes);
    for (const size_t buffer : {size_t(0), size_t(1), size_t(5), size_t(128)}) {
        if (profile.GetString(CUpdateList::SECTION, "VERSION", "1.000", buffer).size() >= std::max<size_t>(buffer, 1))
            std::abort();
    }
    for (const auto& [key, value] : profile.GetSection(CUpdateList::SECTION)) {
        if (key.empty() || profile.GetString(CUpdateList::SECTION, key, "", 1 << 20) != value)
            std::abort();
    }

    CUpdateList list;
    const UpdateListVerdict verdict = CheckUpdateList(bytes, keys.Sign(bytes), keys.pub, "1.860", &list);
    if (verdict == UpdateListVerdict::BadSignature)
        std::abort();   // the maker's own signature of these bytes
    if (verdict == UpdateListVerdict::Accepted) {
        if (!UpdateVersion::IsNewer("1.860", list.strVersion))
            std::abort();
        for (const CUpdateListFile& file : list.files) {
            if (!file.HasChecksum() || file.strServerPath.empty() || *file.size > MAX_SIGNED_FILE_BYTES)
                std::abort();
        }
    }
    const std::string other = std::string(bytes) + "\n";
    if (CheckUpdateList(bytes, keys.Sign(other), keys.pub, "1.860", nullptr) != UpdateListVerdict::BadSignature)
        std::abort();
    return 0;
}
