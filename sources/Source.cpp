#include "sources/Source.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "exfat/ExFATBootSector.h"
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
    return kind == SourceKind::Ntfs ? "NTFS" : kind == SourceKind::ExFat ? "exFAT" : "FAT";
}

const char* KindWithArticle(SourceKind kind)
{
    return kind == SourceKind::Ntfs ? "an NTFS" : kind == SourceKind::ExFat ? "an exFAT" : "a FAT";
}

// The driver's name of the file system of a kind.
const char* KindFsType(SourceKind kind)
{
    return kind == SourceKind::Ntfs ? "ntfs" : kind == SourceKind::ExFat ? "exfat" : "vfat";
}

bool IsFatType(const std::string& type)
{
    return type == "vfat" || type == "msdos";
}

bool IsKindType(SourceKind kind, const std::string& type)
{
    return kind == SourceKind::Fat ? IsFatType(type) : type == KindFsType(kind);
}

bool IsVolumeType(const std::string& type)
{
    return IsFatType(type) || type == "ntfs" || type == "exfat";
}

// Whether the device's first sector names itself exFAT (the driver's own boot-sector
// test), for a device that libblkid found nothing on.
bool NamesExFAT(CDevice& device)
{
    uint8_t sector[EXFAT_BOOT_SECTOR_BYTES];
    return device.ReadAt(0, sector, sizeof sector) && LooksLikeExFATBootSector(sector);
}

// The name of the root: the mount point and label of a volume, the model of a disk, or
// the path of an image.
std::string DisplayNameFor(const ResolvedSource& source, const std::string& label)
{
    if (!source.mountPoint.empty())
        return VolumeDisplayName(source.mountPoint, label);
    return VolumeDisplayName(source.devicePath, label);
}

// Why the volume whose boot sector claims a file system did not open, for `--as auto`'s
// fallback: the type libblkid read, or exFAT when the first sector names itself so. A
// damaged boot sector is then refused with the driver's reason. Empty when nothing
// claims the device or the driver gave no reason.
std::string RefusalOfClaimedVolume(const DevicePtr& device, const ResolvedSource& source,
                                   const FileSystemProbe& probe, uint32_t driveType)
{
    std::string fsType;
    if (IsFatType(probe.type))
        fsType = "vfat";
    else if (probe.type == "ntfs")
        fsType = "ntfs";
    else if (probe.type == "exfat" || (probe.type.empty() && NamesExFAT(*device)))
        fsType = "exfat";
    else
        return {};
    std::string reason;
    if (OpenVolumeDriver(device, fsType, source.devicePath, source.mountPoint, DisplayNameFor(source, probe.label),
                         driveType, &reason) ||
        reason.empty())
        return {};
    return "not a usable " + std::string(fsType == "exfat" ? "exFAT" : fsType == "ntfs" ? "NTFS" : "FAT") +
           " volume: " + reason;
}

} // namespace

bool ParseSourceKind(const std::string& text, SourceKind& kind)
{
    if (text == "auto") kind = SourceKind::Auto;
    else if (text == "raw") kind = SourceKind::Raw;
    else if (text == "fat") kind = SourceKind::Fat;
    else if (text == "ntfs") kind = SourceKind::Ntfs;
    else if (text == "exfat") kind = SourceKind::ExFat;
    else return false;
    return true;
}

std::unique_ptr<CLogicalDriver> OpenSource(const std::string& path, SourceKind kind, std::string& error,
                                           std::string* notice)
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

    if (kind == SourceKind::Fat || kind == SourceKind::Ntfs || kind == SourceKind::ExFat) {
        // The volume driver's own boot-sector test decides; libblkid only lends the label.
        const std::string fsType = KindFsType(kind);
        if (!CreateVolumeDriver(fsType)) {
            error = path + ": " + KindName(kind) + " volumes cannot be opened by this build";
            return nullptr;
        }
        std::string reason;
        std::unique_ptr<CLogicalDriver> driver = OpenVolumeDriver(device, fsType, source.devicePath, source.mountPoint,
                                                                  DisplayNameFor(source, probe.label), driveType, &reason);
        if (!driver) {
            error = path + ": not " + KindWithArticle(kind) + " volume";
            if (!probe.type.empty() && !IsKindType(kind, probe.type))
                error += " (it holds " + probe.type + ")";
            else if (kind == SourceKind::ExFat && !reason.empty())
                error += ": " + reason;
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
        const std::string refusal = RefusalOfClaimedVolume(device, source, probe, driveType);
        if (notice && !refusal.empty())
            *notice = path + ": " + refusal + "; carving the whole source instead";
        // A damaged boot sector (or no driver for it): carve the whole target instead.
        const bool volumeType = IsVolumeType(probe.type);
        if (!volumeType && !source.mountPoint.empty() && path != source.devicePath) {
            error = path + ": mounted from " + source.devicePath + ", which holds " +
                    (probe.type.empty() ? std::string("no FAT, NTFS or exFAT file system") : probe.type) +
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
