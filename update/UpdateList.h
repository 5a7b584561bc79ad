// The update list: the small profile (INI) file that the update server offers, and the
// checks it must pass before anything in it is believed.
//
//   [Snapmend]
//   VERSION=1.870                  the newest version (absent: 1.000)
//   FILE0=/update_v1/snapmend      a file of that version, by its path on the server
//   FILE0_SIZE=2345678             its size in bytes, decimal
//   FILE0_SHA256=9f86d081884c...   its SHA-256, 64 hexadecimal digits
//   FILE1=/update_v1/upkeeper
//   ...
//
// The FILE keys are read from 0 up to the first one that is absent or empty; a reader
// that knows only VERSION and FILEn reads the list as before. The list is signed like
// every file it names: beside it, "snapmend_update.ini.sig" holds the 64-byte Ed25519
// signature of the list's exact bytes, made with the maker's key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/Sha256.h"
#include "update/Signature.h"

struct CUpdateListFile {
    std::string strServerPath;
    std::optional<std::uint64_t> size;     // absent when the key is missing or not a size
    std::optional<Sha256Digest> sha256;    // absent when the key is missing or not 64 hex digits

    bool HasChecksum() const { return size.has_value() && sha256.has_value(); }
};

struct CUpdateList {
    static constexpr const char* SECTION = "Snapmend";
    static constexpr const char* DEFAULT_VERSION = "1.000";
    // VERSION is read into a buffer of this many characters, FILE values into 4096.
    static constexpr size_t VERSION_BUFFER_CHARS = 128;
    static constexpr size_t FILE_BUFFER_CHARS = 4096;

    std::string strVersion;
    std::vector<CUpdateListFile> files;

    // Reads the bytes by the profile reader's rules; never fails (an empty or foreign
    // file gives the default version and no files).
    static CUpdateList Parse(std::string_view bytes);

    // The key names of file n: "FILE<n>", "FILE<n>_SIZE", "FILE<n>_SHA256".
    static std::string FileKey(size_t n);
    static std::string SizeKey(size_t n);
    static std::string Sha256Key(size_t n);
};

enum class UpdateListVerdict {
    Accepted,
    BadSignature,          // no signature, or not the maker's signature of these bytes
    NotNewer,              // VERSION is not strictly greater than the installed version
    FileWithoutChecksum,   // a listed file lacks a valid size or SHA-256
};

// The checks of the update check and of Upkeeper, in this order: the signature of the
// exact bytes, a VERSION strictly newer than localVersion (no downgrade, no replay of the
// installed release), and a size and SHA-256 for every listed file. *list receives the
// parsed list once the signature holds (also when a later check fails).
UpdateListVerdict CheckUpdateList(std::string_view bytes, const std::vector<std::uint8_t>& signature,
                                  const PublicKey& key, std::string_view localVersion, CUpdateList* list);
