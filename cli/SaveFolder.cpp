#include "cli/SaveFolder.h"

#include "platform/DestinationFolder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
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
    std::string reason;
    switch (PrepareDestinationFolder(folder, reason)) {
    case EDestinationState::READY:
        break;
    case EDestinationState::NOT_A_FOLDER:
        error = "save folder '" + folder + "' is not a folder";
        return false;
    case EDestinationState::NOT_CREATED:
        error = "cannot create save folder '" + folder + "': " + reason;
        return false;
    case EDestinationState::NOT_WRITABLE:
        error = "save folder '" + folder + "' is not writable: " + reason;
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
