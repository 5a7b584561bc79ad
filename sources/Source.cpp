#include "sources/Source.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/BlockDevices.h"
#include "platform/ReadAheadDevice.h"
#include "sources/DeviceLists.h"
#include "sources/DriverFactory.h"

namespace fs = std::filesystem;

namespace {

struct ResolvedSource {
    std::string devicePath;   // what is read
    std::string mountPoint;   // when a mounted volume
    bool isBlockDevice = false;
};

bool Resolve(const std::string& path, ResolvedSource& out, std::string& error)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) {
        error = path + ": no such file or device";
        return false;
    }
    out.devicePath = path;
    if (fs::is_directory(status)) {
        MountedVolume mount;
        if (!FindMountAt(path, mount) || mount.source.rfind("/dev/", 0) != 0) {
            error = path + ": a folder, not a device, a disk image or the mount point of a volume";
            return false;
        }
        out.devicePath = mount.source;
        out.mountPoint = mount.mountPoint;
    } else if (fs::is_block_file(status)) {
        MountedVolume mount;
        if (FindMountOf(path, mount))
            out.mountPoint = mount.mountPoint;
    }
    out.isBlockDevice = fs::is_block_file(fs::status(out.devicePath, ec));
    return true;
}

const char* KindName(SourceKind kind)
{
    return kind == SourceKind::Ntfs ? "NTFS" : "FAT";
}

const char* KindWithArticle(SourceKind kind)
{
    return kind == SourceKind::Ntfs ? "an NTFS" : "a FAT";
}

bool IsFatType(const std::string& type)
{
    return type == "vfat" || type == "msdos";
}

// The name of the root: the mount point and label of a volume, the model of a disk, or
// the path of an image.
std::string DisplayNameFor(const ResolvedSource& source, const std::string& label)
{
    if (!source.mountPoint.empty())
        return VolumeDisplayName(source.mountPoint, label);
    return VolumeDisplayName(source.devicePath, label);
}

} // namespace

bool ParseSourceKind(const std::string& text, SourceKind& kind)
{
    if (text == "auto") kind = SourceKind::Auto;
    else if (text == "raw") kind = SourceKind::Raw;
    else if (text == "fat") kind = SourceKind::Fat;
    else if (text == "ntfs") kind = SourceKind::Ntfs;
    else return false;
    return true;
}

std::unique_ptr<CLogicalDriver> OpenSource(const std::string& path, SourceKind kind, std::string& error)
{
    ResolvedSource source;
    if (!Resolve(path, source, error))
        return nullptr;

    // Opened once, here (through udisks2 when this user may not read it directly), and
    // handed to the driver: the clearest reason when it cannot be read at all.
    std::string reason;
    DevicePtr device = OpenDeviceForScan(source.devicePath, &reason);
    if (!device) {
        error = source.devicePath + ": " + reason;
        return nullptr;
    }
    const uint32_t driveType =
        source.isBlockDevice && IsOnRemovableDisk(source.devicePath) ? DRIVE_REMOVABLE : DRIVE_FIXED;

    FileSystemProbe probe;
    ProbeFileSystem(source.devicePath, probe);

    if (kind == SourceKind::Fat || kind == SourceKind::Ntfs) {
        // The volume driver's own boot-sector test decides; libblkid only lends the label.
        const std::string fsType = kind == SourceKind::Fat ? "vfat" : "ntfs";
        if (!CreateVolumeDriver(fsType)) {
            error = path + ": " + KindName(kind) + " volumes cannot be opened by this build";
            return nullptr;
        }
        std::unique_ptr<CLogicalDriver> driver = OpenVolumeDriver(device, fsType, source.devicePath, source.mountPoint,
                                                                  DisplayNameFor(source, probe.label), driveType);
        if (!driver) {
            error = path + ": not " + KindWithArticle(kind) + " volume";
            if (!probe.type.empty() && !(kind == SourceKind::Fat ? IsFatType(probe.type) : probe.type == "ntfs"))
                error += " (it holds " + probe.type + ")";
            return nullptr;
        }
        return driver;
    }

    if (kind == SourceKind::Auto) {
        // The drivers' own boot-sector tests decide: libblkid finds nothing on a card with
        // read errors, nor on a FUSE file; it only lends the label.
        if (auto driver = RecogniseVolume(device, source.devicePath, source.mountPoint,
                                          DisplayNameFor(source, probe.label), driveType))
            return driver;
        // A damaged boot sector (or no driver for it): carve the whole target instead.
        const bool volumeType = IsFatType(probe.type) || probe.type == "ntfs";
        if (!volumeType && !source.mountPoint.empty() && path != source.devicePath) {
            error = path + ": mounted from " + source.devicePath + ", which holds " +
                    (probe.type.empty() ? std::string("no FAT or NTFS file system") : probe.type) +
                    "; scan it with --as raw to carve it whole";
            return nullptr;
        }
    }

    std::string name = source.mountPoint.empty() ? source.devicePath : DisplayNameFor(source, probe.label);
    if (source.isBlockDevice && source.mountPoint.empty()) {
        // A whole disk is named by its model, as in the device list.
        const std::string kernelName = fs::path(source.devicePath).filename().string();
        for (const WholeDisk& disk : ListWholeDisks())
            if (disk.name == kernelName && !disk.model.empty())
                name = disk.model;
    }
    return OpenRawDriver(std::move(device), name, driveType, error);
}
