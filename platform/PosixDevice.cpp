// The Linux device: a block device or an image file, opened read-only, read with pread.
#include "platform/SystemDevice.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The errors with which reads fail once a device or the file system behind an image has
// gone away for good (as opposed to one unreadable sector).
bool IsGoneError(int error)
{
    return error == ENODEV || error == ENXIO || error == ENOMEDIUM || error == ENOTCONN || error == ESHUTDOWN;
}

class CPosixDevice final : public CSystemDevice {
public:
    CPosixDevice(int fd, bool isBlock, uint64_t size, uint32_t sectorSize, std::string path)
        : CSystemDevice(size, sectorSize, std::move(path)), m_fd(fd), m_bBlock(isBlock)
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
            if (n <= 0) {
                NoteFailedRead(n < 0 ? errno : 0, offset);
                return false;
            }
            out += n;
            offset += static_cast<uint64_t>(n);
            bytes -= static_cast<size_t>(n);
        }
        return true;
    }

private:
    // A failed read: find out whether the device is still there. A pulled card or an
    // unplugged stick leaves a block device of size 0 (or none at all); the FUSE file of
    // a card whose server went away fails with "not connected".
    void NoteFailedRead(int error, uint64_t offset)
    {
        if (offset >= m_nSize)
            return;   // past the end: not a sign of anything
        if (IsGoneError(error)) {
            MarkGone();
            return;
        }
        struct stat info {};
        if (::fstat(m_fd, &info) != 0) {
            MarkGone();
            return;
        }
        if (!m_bBlock) {
            // An image that shrank under the scan reads as short as a removed card.
            if (error == 0 && static_cast<uint64_t>(info.st_size) <= offset)
                MarkGone();
            return;
        }
        uint64_t size = 0;
        if (::ioctl(m_fd, BLKGETSIZE64, &size) != 0 || (size == 0 && m_nSize != 0)) {
            MarkGone();
            return;
        }
        const std::string node = "/sys/dev/block/" + std::to_string(major(info.st_rdev)) + ":" +
                                 std::to_string(minor(info.st_rdev));
        if (::access(node.c_str(), F_OK) != 0 && errno == ENOENT)
            MarkGone();
    }

    int m_fd;
    bool m_bBlock;
};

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

// Measures the opened descriptor and wraps it; closes it on failure.
DevicePtr MakeDevice(int fd, const std::string& path, std::string* error)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int e = errno;
        ::close(fd);
        SetDeviceError(error, std::strerror(e));
        return nullptr;
    }
    const bool isBlock = S_ISBLK(info.st_mode);
    if (!isBlock && !S_ISREG(info.st_mode)) {
        ::close(fd);
        SetDeviceError(error, "not a block device or disk image file");
        return nullptr;
    }
    uint64_t size = 0;
    uint32_t sectorSize = 512;
    if (isBlock) {
        int logicalSector = 0;
        if (::ioctl(fd, BLKGETSIZE64, &size) != 0 || ::ioctl(fd, BLKSSZGET, &logicalSector) != 0 ||
            logicalSector <= 0) {
            const int e = errno;
            ::close(fd);
            SetDeviceError(error, std::string("cannot measure the device: ") + std::strerror(e));
            return nullptr;
        }
        sectorSize = static_cast<uint32_t>(logicalSector);
    } else {
        size = static_cast<uint64_t>(info.st_size);
    }
    return std::make_shared<CPosixDevice>(fd, isBlock, size, sectorSize, path);
}

} // namespace

DevicePtr OpenDeviceReadOnly(const std::filesystem::path& path, std::string* error, int* errorNumber)
{
    if (errorNumber)
        *errorNumber = 0;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errorNumber)
            *errorNumber = errno;
        SetDeviceError(error, OpenFailureText(errno, false));
        return nullptr;
    }
    const bool isBlock = S_ISBLK(info.st_mode);
    if (!isBlock && !S_ISREG(info.st_mode)) {
        if (errorNumber)
            *errorNumber = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
        SetDeviceError(error, S_ISDIR(info.st_mode) ? "is a folder, not a device or disk image"
                                              : "not a block device or disk image file");
        return nullptr;
    }

    // Read access only: nothing is ever written to a scanned device.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errorNumber)
            *errorNumber = errno;
        SetDeviceError(error, OpenFailureText(errno, isBlock));
        return nullptr;
    }
    return MakeDevice(fd, path.string(), error);
}

DevicePtr OpenDeviceFromDescriptor(int fd, const std::string& path, std::string* error)
{
    if (fd < 0) {
        SetDeviceError(error, "no descriptor");
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) != O_RDONLY) {
        ::close(fd);
        SetDeviceError(error, "the descriptor handed over is not read-only; it is not used");
        return nullptr;
    }
    return MakeDevice(fd, path, error);
}
