/*
 * Turns the bytes of an update list into a version and its files, and decides whether the list may
 * be acted on. CheckUpdateList verifies the signature over the raw bytes before CUpdateList::Parse
 * looks at them, then compares the versions, then demands a checksum for each file. The key
 * builders give this reader and the signing tool the same key names.
 */
#include "update/UpdateList.h"

#include "update/ProfileFile.h"
#include "update/VersionNumber.h"

namespace {

// A size as the list gives it: decimal digits only, no larger than a file that can be
// verified at all.
std::optional<std::uint64_t> ParseSize(std::string_view text)
{
    // Nineteen digits reach at most 9999999999999999999, which is below 2^64, so the loop cannot
    // wrap before the limit is tested.
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    if (value > MAX_SIGNED_FILE_BYTES)
        return std::nullopt;
    return value;
}

} // namespace

std::string CUpdateList::FileKey(size_t n)
{
    return "FILE" + std::to_string(n);
}

std::string CUpdateList::SizeKey(size_t n)
{
    return FileKey(n) + "_SIZE";
}

std::string CUpdateList::Sha256Key(size_t n)
{
    return FileKey(n) + "_SHA256";
}

CUpdateList CUpdateList::Parse(std::string_view bytes)
{
    CProfileFile profile;
    profile.Parse(bytes);
    CUpdateList list;
    list.strVersion = profile.GetString(SECTION, "VERSION", DEFAULT_VERSION, VERSION_BUFFER_CHARS);
    for (size_t n = 0;; ++n) {
        CUpdateListFile file;
        file.strServerPath = profile.GetString(SECTION, FileKey(n), "", FILE_BUFFER_CHARS);
        if (file.strServerPath.empty())
            break;
        // A bad size or digest leaves its field absent but keeps the file in the list, so that
        // CheckUpdateList can refuse the list instead of overlooking the file.
        file.size = ParseSize(profile.GetString(SECTION, SizeKey(n), "", FILE_BUFFER_CHARS));
        file.sha256 = ParseSha256(profile.GetString(SECTION, Sha256Key(n), "", FILE_BUFFER_CHARS));
        list.files.push_back(std::move(file));
    }
    return list;
}

UpdateListVerdict CheckUpdateList(std::string_view bytes, const std::vector<std::uint8_t>& signature,
                                  const PublicKey& key, std::string_view localVersion, CUpdateList* list)
{
    const std::vector<std::uint8_t> message(bytes.begin(), bytes.end());
    if (!VerifySignature(message, signature, key))
        return UpdateListVerdict::BadSignature;
    CUpdateList parsed = CUpdateList::Parse(bytes);
    UpdateListVerdict verdict = UpdateListVerdict::Accepted;
    if (!UpdateVersion::IsNewer(localVersion, parsed.strVersion)) {
        verdict = UpdateListVerdict::NotNewer;
    } else {
        for (const CUpdateListFile& file : parsed.files) {
            if (!file.HasChecksum()) {
                verdict = UpdateListVerdict::FileWithoutChecksum;
                break;
            }
        }
    }
    if (list)
        *list = std::move(parsed);
    return verdict;
}
