#include "sources/Source.h"

#include <algorithm>
#include <vector>

#include "platform/PathText.h"
#include "platform/ReadAheadDevice.h"
#include "platform/SourceLookup.h"
#include "sources/DeviceLists.h"
#include "sources/DriverFactory.h"

namespace {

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

// The name of the root: the mount point and label of a volume, or the path of a device
// or image with its label.
std::string DisplayNameFor(const SourceFacts& source)
{
    const std::string& label = source.fileSystem.label;
    if (!source.mountPoint.empty())
        return VolumeDisplayName(source.mountPoint, label);
    return VolumeDisplayName(source.devicePath, label);
}

// The volume driver that takes the device when its boot sector says so: the type the
// system reports (libblkid, Windows' volume information), or, where the system could not
// look (a device only udisks2 could open for this user, an image on Windows), the first
// driver whose own boot-sector test passes.
std::unique_ptr<CLogicalDriver> OpenVolumeByProbe(const DevicePtr& device, const SourceFacts& source)
{
    const FileSystemProbe& probe = source.fileSystem;
    std::vector<std::string> candidates;
    if (IsFatType(probe.type))
        candidates = {"vfat"};
    else if (probe.type == "ntfs")
        candidates = {"ntfs"};
    else if (!probe.opened)
        candidates = {"vfat", "ntfs"};
    for (const std::string& fsType : candidates)
        if (auto driver = OpenVolumeDriver(device, fsType, source.devicePath, source.mountPoint,
                                           DisplayNameFor(source), source.driveType))
            return driver;
    return nullptr;
}

// The driver carries the system's number for its device (Windows: the drive letter).
std::unique_ptr<CLogicalDriver> WithDrive(std::unique_ptr<CLogicalDriver> driver, const SourceFacts& source)
{
    if (driver && source.drive != 0xFF)
        driver->m_cDrive = source.drive;
    return driver;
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
    SourceFacts source;
    if (!LookUpSource(path, source, error))
        return nullptr;

    // Opened once, here (through udisks2 when this user may not read it directly), and
    // handed to the driver: the clearest reason when it cannot be read at all.
    std::string reason;
    DevicePtr device = OpenDeviceForScan(Utf8Path(source.devicePath), &reason);
    if (!device) {
        error = source.devicePath + ": " + reason;
        return nullptr;
    }
    const FileSystemProbe& probe = source.fileSystem;

    if (kind == SourceKind::Fat || kind == SourceKind::Ntfs) {
        // The volume driver's own boot-sector test decides; the system only lends the label.
        const std::string fsType = kind == SourceKind::Fat ? "vfat" : "ntfs";
        if (!CreateVolumeDriver(fsType)) {
            error = path + ": " + KindName(kind) + " volumes cannot be opened by this build";
            return nullptr;
        }
        std::unique_ptr<CLogicalDriver> driver = OpenVolumeDriver(device, fsType, source.devicePath, source.mountPoint,
                                                                  DisplayNameFor(source), source.driveType);
        if (!driver) {
            error = path + ": not " + KindWithArticle(kind) + " volume";
            if (!probe.type.empty() && !(kind == SourceKind::Fat ? IsFatType(probe.type) : probe.type == "ntfs"))
                error += " (it holds " + probe.type + ")";
            return nullptr;
        }
        return WithDrive(std::move(driver), source);
    }

    if (kind == SourceKind::Auto) {
        if (auto driver = OpenVolumeByProbe(device, source))
            return WithDrive(std::move(driver), source);
        // A damaged boot sector (or no driver for it): carve the whole target instead.
        const bool volumeType = IsFatType(probe.type) || probe.type == "ntfs";
        if (!volumeType && !source.mountPoint.empty() && path != source.devicePath) {
            error = path + ": mounted from " + source.devicePath + ", which holds " +
                    (probe.type.empty() ? std::string("no FAT or NTFS file system") : probe.type) +
                    "; scan it with --as raw to carve it whole";
            return nullptr;
        }
    }

    std::string name = source.mountPoint.empty() ? source.devicePath : DisplayNameFor(source);
    // A whole disk is named by its model, as in the device list.
    if (source.isDevice && source.mountPoint.empty() && !source.model.empty())
        name = source.model;
    return WithDrive(OpenRawDriver(std::move(device), name, source.driveType, error), source);
}
