// Not a test by itself: decodes one file and says what came out and how much memory the
// decode took, so that a test can run each decode in a fresh process.
//
//   decode_probe FILE CODE [WIDTH HEIGHT]
// CODE is a decoder code (DecoderType.h) or "psd"; WIDTH x HEIGHT is the fit box.
// Prints "decoded WxH from WxH", "over-budget WxH" or "invalid", and on a second line
// "extra-kb N": how far the decode raised the process's peak resident size (VmHWM)
// above its resident size just before (the file is mapped and read beforehand).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "display/PictureDecoder.h"
#include "display/PsdDecoder.h"

// A "Vm...:" line of /proc/self/status in kilobytes, or -1.
static long StatusKB(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long value = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, std::strlen(field)) == 0) {
            value = std::strtol(line + std::strlen(field), nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: decode_probe FILE CODE [WIDTH HEIGHT]\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size == 0)
        return 2;
    const size_t size = size_t(info.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return 2;
    const auto* data = static_cast<const uint8_t*>(mapped);
    // Every page of the file is read in before the measurement starts.
    unsigned sum = 0;
    for (size_t i = 0; i < size; i += 4096)
        sum += data[i];
    const long before = StatusKB("VmRSS:") + long(sum & 0);
    const QSize fitBox = argc == 5 ? QSize(std::atoi(argv[3]), std::atoi(argv[4])) : QSize();
    const CDecodedPicture picture = std::strcmp(argv[2], "psd") == 0
                                        ? DecodePsdComposite(data, size, fitBox)
                                        : DecodePicture(data, size, std::atoi(argv[2]), fitBox);
    if (picture.IsValid())
        std::printf("decoded %dx%d from %dx%d\n", picture.image.width(), picture.image.height(),
                    picture.sourceSize.width(), picture.sourceSize.height());
    else if (picture.bOverBudget)
        std::printf("over-budget %dx%d\n", picture.sourceSize.width(), picture.sourceSize.height());
    else
        std::printf("invalid\n");
    std::printf("extra-kb %ld\n", StatusKB("VmHWM:") - before);
    munmap(mapped, size);
    close(fd);
    return 0;
}
