// snapmend-sign: makes and checks the Ed25519 signatures that the updater demands of
// every file it downloads. The secret key lives in a file of the publisher's (64 hex
// digits: the key's 32-byte seed), readable by its owner only, and never in the project.
//
//   snapmend-sign keygen SECRET_KEY_FILE        new key pair; prints the public key
//   snapmend-sign pubkey SECRET_KEY_FILE        prints the public key of a secret key
//   snapmend-sign sign SECRET_KEY_FILE FILE...  writes FILE.sig (64 raw bytes) per file
//   snapmend-sign verify PUBLIC_KEY FILE...     checks FILE.sig (PUBLIC_KEY: 64 hex digits)
#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Seed = std::array<unsigned char, crypto_sign_SEEDBYTES>;

int Usage()
{
    std::fprintf(stderr,
                 "usage: snapmend-sign keygen SECRET_KEY_FILE\n"
                 "       snapmend-sign pubkey SECRET_KEY_FILE\n"
                 "       snapmend-sign sign SECRET_KEY_FILE FILE...\n"
                 "       snapmend-sign verify PUBLIC_KEY_HEX FILE...\n");
    return 2;
}

std::string ToHex(const unsigned char* bytes, size_t size)
{
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.resize(size * 2);
    return hex;
}

bool FromHex(const std::string& text, unsigned char* out, size_t size)
{
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_hex2bin(out, size, text.c_str(), text.size(), " \t\r\n", &length, &end) != 0)
        return false;
    return length == size && (end == nullptr || *end == '\0');
}

bool ReadFile(const std::string& path, std::vector<unsigned char>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteNewFile(const std::string& path, const void* data, size_t size, mode_t mode, bool exclusive)
{
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
    const int fd = open(path.c_str(), flags, mode);
    if (fd < 0)
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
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

int KeyGen(const std::string& secretPath)
{
    Seed seed{};
    randombytes_buf(seed.data(), seed.size());
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    const std::string text = ToHex(seed.data(), seed.size()) + "\n";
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

int Sign(const std::string& secretPath, char** files, int count)
{
    Seed seed{};
    if (!LoadSeed(secretPath, seed))
        return 1;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    sodium_memzero(seed.data(), seed.size());
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const std::string path = files[i];
        std::vector<unsigned char> message;
        if (!ReadFile(path, message)) {
            std::fprintf(stderr, "snapmend-sign: cannot read %s\n", path.c_str());
            ++failures;
            continue;
        }
        std::array<unsigned char, crypto_sign_BYTES> sig{};
        crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), sk.data());
        if (!WriteNewFile(path + ".sig", sig.data(), sig.size(), 0644, false)) {
            std::fprintf(stderr, "snapmend-sign: cannot write %s.sig\n", path.c_str());
            ++failures;
            continue;
        }
        std::printf("signed %s\n", path.c_str());
    }
    sodium_memzero(sk.data(), sk.size());
    return failures == 0 ? 0 : 1;
}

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
    if (sodium_init() < 0) {
        std::fprintf(stderr, "snapmend-sign: libsodium could not be initialised\n");
        return 1;
    }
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
    return Usage();
}
