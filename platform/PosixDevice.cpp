// The Linux device: a block device or an image file, opened read-only, read with pread.
#include "platform/Device.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CPosixDevice final : public CDevice {
public:
    CPosixDevice(int fd, uint64_t size, uint32_t sectorSize, std::string path)
        : m_fd(fd), m_nSize(size), m_nSectorSize(sectorSize), m_strPath(std::move(path))
    {
    }
    ~CPosixDevice() override { ::close(m_fd); }
    CPosixDevice(const CPosixDevice&) = delete;
    CPosixDevice& operator=(const CPosixDevice&) = delete;

    // One positioned read (repeated only when the kernel hands back less than asked, as
    // it may for large requests); the end of the device or an I/O error fails the read.
    bool ReadAt(uint64_t offset, void* buffer, size_t bytes) override
    {
        auto* out = static_cast<uint8_t*>(buffer);
        while (bytes > 0) {
            if (offset > static_cast<uint64_t>(INT64_MAX))
                return false;
            ssize_t n = ::pread(m_fd, out, bytes, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            out += n;
            offset += static_cast<uint64_t>(n);
            bytes -= static_cast<size_t>(n);
        }
        return true;
    }

    uint64_t Size() const override { return m_nSize; }
    uint32_t SectorSize() const override { return m_nSectorSize; }
    const std::string& Path() const override { return m_strPath; }

private:
    int m_fd;
    uint64_t m_nSize;
    uint32_t m_nSectorSize;
    std::string m_strPath;
};

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

std::string OpenFailureText(int error, bool isBlockDevice)
{
    switch (error) {
    case EACCES:
    case EPERM:
        if (isBlockDevice && ::geteuid() != 0)
            return "permission denied: raw devices need root or the disk group";
        return isBlockDevice ? "permission denied (the system refuses even root access to this device)"
                             : "permission denied";
    case ENOENT:
        return "no such file or device";
    case ENOMEDIUM:
        return "no medium in the drive";
    default:
        return std::strerror(error);
    }
}

} // namespace

DevicePtr OpenDeviceReadOnly(const std::filesystem::path& path, std::string* error)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        SetError(error, OpenFailureText(errno, false));
        return nullptr;
    }
    const bool isBlock = S_ISBLK(info.st_mode);
    if (!isBlock && !S_ISREG(info.st_mode)) {
        SetError(error, S_ISDIR(info.st_mode) ? "is a folder, not a device or disk image"
                                              : "not a block device or disk image file");
        return nullptr;
    }

    // Read access only: nothing is ever written to a scanned device.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, OpenFailureText(errno, isBlock));
        return nullptr;
    }

    uint64_t size = 0;
    uint32_t sectorSize = 512;
    if (isBlock) {
        int logicalSector = 0;
        if (::ioctl(fd, BLKGETSIZE64, &size) != 0 || ::ioctl(fd, BLKSSZGET, &logicalSector) != 0 ||
            logicalSector <= 0) {
            int e = errno;
            ::close(fd);
            SetError(error, std::string("cannot measure the device: ") + std::strerror(e));
            return nullptr;
        }
        sectorSize = static_cast<uint32_t>(logicalSector);
    } else {
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) {
            int e = errno;
            ::close(fd);
            SetError(error, std::strerror(e));
            return nullptr;
        }
        size = static_cast<uint64_t>(opened.st_size);
    }
    return std::make_shared<CPosixDevice>(fd, size, sectorSize, path.string());
}
