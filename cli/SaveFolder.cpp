#include "cli/SaveFolder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The whole disk a block device belongs to, as its folder in /sys/block (a partition's
// sysfs folder lies inside its disk's). Empty when sysfs does not know the device.
std::string DiskFolderOf(dev_t device)
{
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(device), minor(device));
    std::error_code ec;
    fs::path resolved = fs::canonical(link, ec);
    if (ec)
        return {};
    if (fs::exists(resolved / "partition", ec))
        resolved = resolved.parent_path();
    return resolved.string();
}

} // namespace

bool OnSamePhysicalDevice(unsigned long long deviceA, unsigned long long deviceB)
{
    if (deviceA == deviceB)
        return true;
    std::string diskA = DiskFolderOf(static_cast<dev_t>(deviceA));
    std::string diskB = DiskFolderOf(static_cast<dev_t>(deviceB));
    return !diskA.empty() && diskA == diskB;
}

bool PrepareSaveFolder(const std::string& folder, const std::string& sourcePath, std::string& error)
{
    std::error_code ec;
    fs::file_status status = fs::status(folder, ec);
    if (fs::exists(status) && !fs::is_directory(status)) {
        error = "save folder '" + folder + "' is not a folder";
        return false;
    }
    if (!fs::exists(status)) {
        fs::create_directories(folder, ec);
        if (ec) {
            error = "cannot create save folder '" + folder + "': " + ec.message();
            return false;
        }
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "save folder '" + folder + "' is not writable: " + std::strerror(errno);
        return false;
    }
    struct statvfs volume {};
    if (statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY)) {
        error = "save folder '" + folder + "' is on a read-only file system";
        return false;
    }

    // Saving onto the card being recovered would overwrite the very bytes we look for.
    struct stat source {}, target {};
    if (stat(sourcePath.c_str(), &source) == 0 && S_ISBLK(source.st_mode) && stat(folder.c_str(), &target) == 0 &&
        OnSamePhysicalDevice(source.st_rdev, target.st_dev)) {
        error = "save folder '" + folder + "' is on the device being scanned (" + sourcePath +
                "); choose a folder on another disk";
        return false;
    }
    return true;
}
