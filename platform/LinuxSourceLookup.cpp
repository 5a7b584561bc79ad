// Sources on Linux: a block device, the mount point of a mounted volume (which stands for
// the device it is mounted from), or a disk image file.
#include "platform/SourceLookup.h"

#include <filesystem>
#include <system_error>

#include "platform/BlockDevices.h"

namespace fs = std::filesystem;

bool LookUpSource(const std::string& path, SourceFacts& facts, std::string& error)
{
    facts = {};
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) {
        error = path + ": no such file or device";
        return false;
    }
    facts.devicePath = path;
    if (fs::is_directory(status)) {
        MountedVolume mount;
        if (!FindMountAt(path, mount) || mount.source.rfind("/dev/", 0) != 0) {
            error = path + ": a folder, not a device, a disk image or the mount point of a volume";
            return false;
        }
        facts.devicePath = mount.source;
        facts.mountPoint = mount.mountPoint;
    } else if (fs::is_block_file(status)) {
        MountedVolume mount;
        if (FindMountOf(path, mount))
            facts.mountPoint = mount.mountPoint;
    }
    facts.isDevice = fs::is_block_file(fs::status(facts.devicePath, ec));
    if (facts.isDevice && IsOnRemovableDisk(facts.devicePath))
        facts.driveType = 2;
    ProbeFileSystem(facts.devicePath, facts.fileSystem);
    if (facts.isDevice && facts.mountPoint.empty()) {
        // A whole disk is named by its model, as in the device list.
        const std::string kernelName = fs::path(facts.devicePath).filename().string();
        for (const WholeDisk& disk : ListWholeDisks())
            if (disk.name == kernelName)
                facts.model = disk.model;
    }
    return true;
}

const char* SourceKindsText()
{
    return "Device path (/dev/sdb), mount point of a listed volume, or image file";
}
