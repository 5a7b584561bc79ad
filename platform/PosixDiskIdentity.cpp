// Disks on Linux: device numbers, and sysfs for the disk a partition belongs to.
#include "platform/DiskIdentity.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The whole disk a block device belongs to, by its name in /sys/block (a partition's
// sysfs folder lies inside its disk's). Empty when sysfs does not know the device.
std::string DiskNameOfNumber(dev_t device)
{
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(device), minor(device));
    std::error_code ec;
    fs::path resolved = fs::canonical(link, ec);
    if (ec)
        return {};
    if (fs::exists(resolved / "partition", ec))
        resolved = resolved.parent_path();
    return resolved.filename().string();
}

DiskIdentity IdentityOfNumber(dev_t device)
{
    return {std::to_string(major(device)) + ":" + std::to_string(minor(device)), DiskNameOfNumber(device)};
}

} // namespace

DiskIdentity DiskOfDevice(const std::string& devicePath)
{
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) != 0 || !S_ISBLK(info.st_mode))
        return {};
    return IdentityOfNumber(info.st_rdev);
}

DiskIdentity DiskOfFolder(const std::string& folder)
{
    std::error_code ec;
    fs::path path = fs::absolute(folder, ec).lexically_normal();
    struct stat info {};
    while (::stat(path.c_str(), &info) != 0) {
        if (!path.has_relative_path())
            return {};
        path = path.parent_path();
    }
    return IdentityOfNumber(info.st_dev);
}

bool FolderTakesFiles(const std::string& folder, std::string& reason)
{
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    // Root passes the rights test everywhere; a read-only file system still refuses it.
    struct statvfs volume {};
    if (::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY)) {
        reason = std::strerror(EROFS);
        return false;
    }
    return true;
}
