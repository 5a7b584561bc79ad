// snapmend-sign: makes and checks the Ed25519 signatures that the updater demands of
// the update list and of every file it downloads. The secret key lives in a file of the
// publisher's (64 hex digits: the key's 32-byte seed), readable by its owner only, and
// never in the project.
//
//   snapmend-sign keygen SECRET_KEY_FILE        new key pair; prints the public key
//   snapmend-sign pubkey SECRET_KEY_FILE        prints the public key of a secret key
//   snapmend-sign sign SECRET_KEY_FILE FILE...  writes FILE.sig (64 raw bytes) per file;
//                                               an update list is signed like any file
//   snapmend-sign verify PUBLIC_KEY FILE...     checks FILE.sig (PUBLIC_KEY: 64 hex digits)
//   snapmend-sign release SECRET_KEY_FILE LIST ROOT
//       a release in one step: writes FILEn_SIZE and FILEn_SHA256 into the update list
//       LIST for every FILEn, from the file the server will send for it (ROOT is the
//       server's document root: ROOT/update_v1/snapmend for /update_v1/snapmend), signs
//       every listed file and then the list
//   snapmend-sign verify-release PUBLIC_KEY LIST ROOT
//       checks what the updater checks: the list's signature, and each listed file's
//       size, SHA-256 and signature
#include <sodium.h>

#include "update/UpdateList.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Seed = std::array<unsigned char, crypto_sign_SEEDBYTES>;

// Exit status 2 stands for a command line that cannot be carried out, which includes a malformed
// public key; status 1 stands for an operation that was tried and failed.
int Usage()
{
    std::fprintf(stderr,
                 "usage: snapmend-sign keygen SECRET_KEY_FILE\n"
                 "       snapmend-sign pubkey SECRET_KEY_FILE\n"
                 "       snapmend-sign sign SECRET_KEY_FILE FILE...\n"
                 "       snapmend-sign verify PUBLIC_KEY_HEX FILE...\n"
                 "       snapmend-sign release SECRET_KEY_FILE LIST ROOT\n"
                 "       snapmend-sign verify-release PUBLIC_KEY_HEX LIST ROOT\n");
    return 2;
}

std::string ToHex(const unsigned char* bytes, size_t size)
{
    // sodium_bin2hex also writes a terminating zero, so 32 bytes need a buffer of 65 characters,
    // which is then cut back to 64.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.resize(size * 2);
    return hex;
}

// True only for exactly size bytes of hex. Blanks and line ends are skipped, so the newline that
// KeyGen puts after the seed does no harm.
bool FromHex(const std::string& text, unsigned char* out, size_t size)
{
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_hex2bin(out, size, text.c_str(), text.size(), " \t\r\n", &length, &end) != 0)
        return false;
    // Because an end pointer is passed, sodium_hex2bin stops at a foreign character without
    // failing. The length test catches text that is too short, and the test of *end catches
    // anything left over after the digits.
    return length == size && (end == nullptr || *end == '\0');
}

// Replaces the contents of out. An empty file counts as read and gives an empty vector, so callers
// that need a certain length, such as that of a signature, must test it themselves.
bool ReadFile(const std::string& path, std::vector<unsigned char>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Creates or overwrites path with the given bytes. With exclusive set, an existing file makes the
// call fail and stays untouched; otherwise it is truncated. The mode counts only when the file is
// created, so an overwritten file keeps its permissions.
bool WriteNewFile(const std::string& path, const void* data, size_t size, mode_t mode, bool exclusive)
{
    // O_NOFOLLOW makes open fail when the last part of path is a symbolic link, so the link's
    // target is never overwritten.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
    const int fd = open(path.c_str(), flags, mode);
    if (fd < 0)
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    // write may take fewer bytes than asked for, so the loop goes on from where it stopped. An
    // interrupted call has written nothing and is repeated.
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result decides too.
    return close(fd) == 0;
}

// Reads the secret seed; refuses a key file that others may read, as ssh does.
bool LoadSeed(const std::string& path, Seed& seed)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "snapmend-sign: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    // The mask 077 covers all group and other permissions: 0600 & 077 is 0 and passes, while 0640
    // & 077 is 040 and is refused.
    if ((st.st_mode & 077) != 0) {
        std::fprintf(stderr, "snapmend-sign: %s is accessible by others; chmod 600 it first\n", path.c_str());
        return false;
    }
    std::vector<unsigned char> bytes;
    if (!ReadFile(path, bytes)) {
        std::fprintf(stderr, "snapmend-sign: cannot read %s\n", path.c_str());
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    sodium_memzero(bytes.data(), bytes.size());
    if (!FromHex(text, seed.data(), seed.size())) {
        std::fprintf(stderr, "snapmend-sign: %s does not hold a secret key (64 hex digits)\n", path.c_str());
        return false;
    }
    return true;
}

// Only the seed is stored, because both keys can be derived from it again. The public key alone
// goes to standard output, ready to be passed to verify or put into the settings.
int KeyGen(const std::string& secretPath)
{
    Seed seed{};
    randombytes_buf(seed.data(), seed.size());
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    const std::string text = ToHex(seed.data(), seed.size()) + "\n";
    // Exclusive creation protects an existing key: were it replaced, programs that hold its public
    // key would refuse whatever is signed afterwards. Mode 0600 is also what LoadSeed demands when
    // the file is read back.
    const bool written = WriteNewFile(secretPath, text.data(), text.size(), 0600, true);
    sodium_memzero(seed.data(), seed.size());
    sodium_memzero(sk.data(), sk.size());
    if (!written) {
        std::fprintf(stderr, "snapmend-sign: cannot create %s (it must not exist yet): %s\n", secretPath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::printf("%s\n", ToHex(pk.data(), pk.size()).c_str());
    return 0;
}

// Derives the public key anew from the seed, so it gives the same text that keygen printed for
// this file.
int PubKey(const std::string& secretPath)
{
    Seed seed{};
    if (!LoadSeed(secretPath, seed))
        return 1;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    sodium_memzero(seed.data(), seed.size());
    sodium_memzero(sk.data(), sk.size());
    std::printf("%s\n", ToHex(pk.data(), pk.size()).c_str());
    return 0;
}

// The secret key, expanded from its seed; wiped when it goes.
class CSecretKey {
public:
    // Must return true before SignFile is used, since SignFile does not check that a key is
    // present. The public key is computed only because crypto_sign_seed_keypair delivers both.
    bool Load(const std::string& secretPath)
    {
        Seed seed{};
        if (!LoadSeed(secretPath, seed))
            return false;
        std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
        crypto_sign_seed_keypair(pk.data(), m_key.data(), seed.data());
        sodium_memzero(seed.data(), seed.size());
        return true;
    }
    ~CSecretKey() { sodium_memzero(m_key.data(), m_key.size()); }

    // Writes path.sig; false (with a message) when the file cannot be read or written.
    bool SignFile(const std::string& path) const
    {
        std::vector<unsigned char> message;
        if (!ReadFile(path, message)) {
            std::fprintf(stderr, "snapmend-sign: cannot read %s\n", path.c_str());
            return false;
        }
        std::array<unsigned char, crypto_sign_BYTES> sig{};
        // The signature is detached: the signed file stays as it is, and the signature goes into a
        // file of its own. No length is asked for, since an Ed25519 signature is always
        // crypto_sign_BYTES long.
        crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), m_key.data());
        // An older signature is overwritten, so signing again after a change to the file needs no
        // cleaning up. Mode 0644 lets others read a new signature, which is no secret.
        if (!WriteNewFile(path + ".sig", sig.data(), sig.size(), 0644, false)) {
            std::fprintf(stderr, "snapmend-sign: cannot write %s.sig\n", path.c_str());
            return false;
        }
        std::printf("signed %s\n", path.c_str());
        return true;
    }

private:
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> m_key{};
};

int Sign(const std::string& secretPath, char** files, int count)
{
    CSecretKey key;
    if (!key.Load(secretPath))
        return 1;
    // A file that fails does not stop the others; the exit status is 1 when at least one of them
    // failed.
    int failures = 0;
    for (int i = 0; i < count; ++i)
        failures += key.SignFile(files[i]) ? 0 : 1;
    return failures == 0 ? 0 : 1;
}

// ---- Releases: the update list with the sizes and SHA-256 of its files --------------

std::string_view TrimBlanks(std::string_view text)
{
    // The line feed is not among the blanks, so callers cut it off first. The carriage return is,
    // which lets lines ending in CR LF compare like the others.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool SameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values, which a plain char above ASCII may have, hence
        // the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The local file the server sends for a listed path: its segments below ROOT, the empty
// ones dropped as a server does with doubled slashes. Empty for "." and ".." segments.
std::string LocalFileFor(const std::string& root, const std::string& serverPath)
{
    std::string path = root;
    size_t start = 0;
    // The test is <= so that a path ending in a slash yields one last empty segment, which is
    // dropped. With root "/srv", the path "//update_v1//snapmend" splits into "", "", "update_v1",
    // "" and "snapmend", and gives "/srv/update_v1/snapmend".
    while (start <= serverPath.size()) {
        const size_t end = std::min(serverPath.find('/', start), serverPath.size());
        const std::string segment = serverPath.substr(start, end - start);
        // Refusing these segments keeps the result below root; both callers treat the empty path
        // as a file that cannot be read.
        if (segment == "." || segment == "..")
            return {};
        if (!segment.empty())
            path += "/" + segment;
        start = end + 1;
    }
    return path;
}

// What a release records about one listed file. Its index in the vector is the n of its FILEn key,
// and WithChecksums relies on that.
struct ListedFile {
    std::string strLocalPath;
    std::uint64_t nSize = 0;
    std::string strSha256;
};

// The list's text with the size and SHA-256 keys of every listed file right after its
// FILEn line (older ones dropped); every other line stays as it was.
std::string WithChecksums(const std::string& text, const std::vector<ListedFile>& files)
{
    // One CR LF anywhere in the list makes the added lines end that way too.
    const std::string newline = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string out;
    bool inSection = false;
    bool sectionSeen = false;
    std::vector<bool> written(files.size(), false);
    size_t start = 0;
    while (start < text.size()) {
        const size_t eol = text.find('\n', start);
        const size_t next = eol == std::string::npos ? text.size() : eol + 1;
        const std::string_view line(text.data() + start, next - start);
        start = next;
        // The trimmed copy serves only for recognising the line; what is written out is the
        // untouched original with its line end.
        const std::string_view trimmed = TrimBlanks(line.substr(0, line.find('\n')));
        if (!trimmed.empty() && trimmed.front() == '[') {
            const size_t close = trimmed.find(']');
            // For "[Snapmend]" the bracket closes at 9, so 8 characters are taken from 1. Without
            // a closing bracket the name runs to the end of the line.
            const std::string_view name =
                TrimBlanks(trimmed.substr(1, close == std::string_view::npos ? trimmed.npos : close - 1));
            // Only the first section of this name is edited; a later one with the same name passes
            // through unchanged.
            inSection = !sectionSeen && SameNoCase(name, CUpdateList::SECTION);
            sectionSeen = sectionSeen || inSection;
            out += line;
            continue;
        }
        const size_t eq = trimmed.find('=');
        const std::string_view key = eq == std::string_view::npos ? std::string_view() : TrimBlanks(trimmed.substr(0, eq));
        bool drop = false;
        size_t fileIndex = files.size();
        // Lines that start with a semicolon are comments and are kept, even when they contain an
        // old key.
        if (inSection && !key.empty() && trimmed.front() != ';') {
            // Whole key names are compared, so FILE1 does not match FILE10. Size and digest keys
            // are dropped only for numbers that are in files, and a repeated FILEn line gets no
            // second pair of keys.
            for (size_t n = 0; n < files.size(); ++n) {
                if (SameNoCase(key, CUpdateList::SizeKey(n)) || SameNoCase(key, CUpdateList::Sha256Key(n)))
                    drop = true;
                else if (SameNoCase(key, CUpdateList::FileKey(n)) && !written[n])
                    fileIndex = n;
            }
        }
        if (drop)
            continue;
        out += line;
        if (fileIndex < files.size()) {
            // The last line of the list may lack its line end; without this the size key would be
            // glued to the file's path.
            if (line.empty() || line.back() != '\n')
                out += newline;
            out += CUpdateList::SizeKey(fileIndex) + "=" + std::to_string(files[fileIndex].nSize) + newline;
            out += CUpdateList::Sha256Key(fileIndex) + "=" + files[fileIndex].strSha256 + newline;
            written[fileIndex] = true;
        }
    }
    return out;
}

// The listed files as the server will send them; false (with messages) when one is missing.
bool ReadListedFiles(const CUpdateList& list, const std::string& root, std::vector<ListedFile>& files)
{
    // Goes on after a missing file so that one run names them all. The skipped entry shifts the
    // later ones, so files matches the FILEn numbers only when the result is true; Release stops
    // otherwise.
    bool ok = true;
    for (const CUpdateListFile& entry : list.files) {
        ListedFile file;
        file.strLocalPath = LocalFileFor(root, entry.strServerPath);
        std::vector<unsigned char> bytes;
        if (file.strLocalPath.empty() || !ReadFile(file.strLocalPath, bytes)) {
            std::fprintf(stderr, "snapmend-sign: cannot read the listed file %s (looked for %s)\n",
                         entry.strServerPath.c_str(), file.strLocalPath.c_str());
            ok = false;
            continue;
        }
        file.nSize = bytes.size();
        file.strSha256 = Sha256Hex(Sha256Of(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        files.push_back(std::move(file));
    }
    return ok;
}

// The order matters: the files are measured, the list is rewritten, the files are signed and the
// list is signed last, because its signature covers its final bytes. Each file is read once for
// its digest and again for its signature, so the files must not change while this runs.
int Release(const std::string& secretPath, const std::string& listPath, const std::string& root)
{
    CSecretKey key;
    if (!key.Load(secretPath))
        return 1;
    std::vector<unsigned char> bytes;
    if (!ReadFile(listPath, bytes)) {
        std::fprintf(stderr, "snapmend-sign: cannot read %s\n", listPath.c_str());
        return 1;
    }
    const std::string text(bytes.begin(), bytes.end());
    const CUpdateList list = CUpdateList::Parse(text);
    // Stops before anything is written, since a release without files would otherwise be signed as
    // if it were complete.
    if (list.files.empty()) {
        std::fprintf(stderr, "snapmend-sign: %s lists no files (FILE0 in section [%s])\n", listPath.c_str(),
                     CUpdateList::SECTION);
        return 1;
    }
    std::vector<ListedFile> files;
    if (!ReadListedFiles(list, root, files))
        return 1;
    const std::string updated = WithChecksums(text, files);
    // Reads the edited text back with the same parser that CheckUpdateList uses and compares it
    // with the measured values, so a list that this parser sees differently from WithChecksums is
    // refused while the file on disk is still unchanged.
    const CUpdateList check = CUpdateList::Parse(updated);
    for (size_t n = 0; n < check.files.size(); ++n) {
        // The order of the tests protects the accesses: the index is checked before files[n], and
        // HasChecksum before the optional values are dereferenced.
        if (n >= files.size() || !check.files[n].HasChecksum() || *check.files[n].size != files[n].nSize ||
            Sha256Hex(*check.files[n].sha256) != files[n].strSha256) {
            std::fprintf(stderr, "snapmend-sign: could not write the checksum of FILE%zu into %s\n", n,
                         listPath.c_str());
            return 1;
        }
    }
    if (!WriteNewFile(listPath, updated.data(), updated.size(), 0644, false)) {
        std::fprintf(stderr, "snapmend-sign: cannot write %s\n", listPath.c_str());
        return 1;
    }
    // The first failure ends the release before the list gets its new signature.
    for (const ListedFile& file : files) {
        if (!key.SignFile(file.strLocalPath))
            return 1;
    }
    return key.SignFile(listPath) ? 0 : 1;
}

// Unlike Release, this needs no secret key and changes nothing on disk, so it can be run on a copy
// of the server's folder.
int VerifyRelease(const std::string& publicHex, const std::string& listPath, const std::string& root)
{
    const std::optional<PublicKey> key = ParsePublicKey(publicHex);
    if (!key) {
        std::fprintf(stderr, "snapmend-sign: the public key must be 64 hex digits\n");
        return 2;
    }
    std::vector<unsigned char> bytes, signature;
    if (!ReadFile(listPath, bytes) || !ReadFile(listPath + ".sig", signature)) {
        std::fprintf(stderr, "snapmend-sign: cannot read %s and %s.sig\n", listPath.c_str(), listPath.c_str());
        return 1;
    }
    const std::string text(bytes.begin(), bytes.end());
    CUpdateList list;
    // Any installed version is older than this: the version itself is the updater's to judge.
    const UpdateListVerdict verdict = CheckUpdateList(text, signature, *key, "0", &list);
    // Only this verdict ends the check, because list is not filled then. Under the other verdicts
    // the list is parsed, and a missing size or digest is reported for its file in the loop below.
    if (verdict == UpdateListVerdict::BadSignature) {
        std::printf("%s: BAD or missing signature\n", listPath.c_str());
        return 1;
    }
    std::printf("%s: good signature, VERSION %s\n", listPath.c_str(), list.strVersion.c_str());
    int failures = 0;
    for (const CUpdateListFile& entry : list.files) {
        const std::string local = LocalFileFor(root, entry.strServerPath);
        std::vector<unsigned char> file, fileSignature;
        const bool read = !local.empty() && ReadFile(local, file);
        // HasChecksum has to precede the dereferences. An unreadable file makes both listed and
        // signedOk false, so it is printed as MISSING and counted as one failure.
        const bool listed = read && entry.HasChecksum() && *entry.size == file.size() &&
                            *entry.sha256 == Sha256Of(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
        const bool signedOk = read && ReadFile(local + ".sig", fileSignature) &&
                              VerifySignature(file, fileSignature, *key);
        std::printf("%s: %s, %s\n", entry.strServerPath.c_str(),
                    !read ? "MISSING" : listed ? "size and SHA-256 as listed" : "size or SHA-256 NOT as listed",
                    signedOk ? "good signature" : "BAD or missing signature");
        failures += (listed && signedOk) ? 0 : 1;
    }
    // With no files the loop above finds nothing wrong, so the empty list is counted as a failure
    // here.
    if (list.files.empty()) {
        std::printf("%s lists no files\n", listPath.c_str());
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

// Checks signatures only, without an update list. Every file gets its own line of output, and the
// status is 1 as soon as one of them fails.
int Verify(const std::string& publicHex, char** files, int count)
{
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    if (!FromHex(publicHex, pk.data(), pk.size())) {
        std::fprintf(stderr, "snapmend-sign: the public key must be 64 hex digits\n");
        return 2;
    }
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const std::string path = files[i];
        std::vector<unsigned char> message;
        std::vector<unsigned char> sig;
        // crypto_sign_verify_detached takes no signature length and reads crypto_sign_BYTES bytes,
        // so the size must be tested before the call.
        const bool ok = ReadFile(path, message) && ReadFile(path + ".sig", sig) && sig.size() == crypto_sign_BYTES &&
                        crypto_sign_verify_detached(sig.data(), message.data(), message.size(), pk.data()) == 0;
        std::printf("%s: %s\n", path.c_str(), ok ? "good signature" : "BAD or missing signature");
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // libsodium must be initialised before its other functions are used. A negative result is a
    // failure; 1 only means that it was initialised already.
    if (sodium_init() < 0) {
        std::fprintf(stderr, "snapmend-sign: libsodium could not be initialised\n");
        return 1;
    }
    // Each command needs at least one argument after its name, so argv[1] and argv[2] exist from
    // here on. A known command with the wrong number of arguments falls through to the usage text
    // at the end.
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (command == "keygen" && argc == 3)
        return KeyGen(argv[2]);
    if (command == "pubkey" && argc == 3)
        return PubKey(argv[2]);
    if (command == "sign" && argc >= 4)
        return Sign(argv[2], argv + 3, argc - 3);
    if (command == "verify" && argc >= 4)
        return Verify(argv[2], argv + 3, argc - 3);
    if (command == "release" && argc == 5)
        return Release(argv[2], argv[3], argv[4]);
    if (command == "verify-release" && argc == 5)
        return VerifyRelease(argv[2], argv[3], argv[4]);
    return Usage();
}
