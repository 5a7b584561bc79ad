#include "sources/Source.h"

#include <algorithm>
#include <vector>

#include "exfat/ExFATBootSector.h"
#include "platform/PathText.h"
#include "platform/ReadAheadDevice.h"
#include "platform/SourceLookup.h"
#include "sources/DeviceLists.h"
#include "sources/DriverFactory.h"

namespace {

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
// test), for a device that the system found nothing on.
bool NamesExFAT(CDevice& device)
{
    uint8_t sector[EXFAT_BOOT_SECTOR_BYTES];
    return device.ReadAt(0, sector, sizeof sector) && LooksLikeExFATBootSector(sector);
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

// Why the volume whose boot sector claims a file system did not open, for `--as auto`'s
// fallback: the type the system reports (libblkid, Windows' volume information), or
// exFAT when the first sector names itself so. A damaged boot sector is then refused
// with the driver's reason. Empty when nothing claims the device or the driver gave no
// reason.
std::string RefusalOfClaimedVolume(const DevicePtr& device, const SourceFacts& source)
{
    const FileSystemProbe& probe = source.fileSystem;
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
    if (OpenVolumeDriver(device, fsType, source.devicePath, source.mountPoint, DisplayNameFor(source),
                         source.driveType, &reason) ||
        reason.empty())
        return {};
    return "not a usable " + std::string(fsType == "exfat" ? "exFAT" : fsType == "ntfs" ? "NTFS" : "FAT") +
           " volume: " + reason;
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
    else if (text == "exfat") kind = SourceKind::ExFat;
    else return false;
    return true;
}

std::unique_ptr<CLogicalDriver> OpenSource(const std::string& path, SourceKind kind, std::string& error,
                                           std::string* notice)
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

    if (kind == SourceKind::Fat || kind == SourceKind::Ntfs || kind == SourceKind::ExFat) {
        // The volume driver's own boot-sector test decides; the system only lends the label.
        const std::string fsType = KindFsType(kind);
        if (!CreateVolumeDriver(fsType)) {
            error = path + ": " + KindName(kind) + " volumes cannot be opened by this build";
            return nullptr;
        }
        std::string refusal;
        std::unique_ptr<CLogicalDriver> driver = OpenVolumeDriver(
            device, fsType, source.devicePath, source.mountPoint, DisplayNameFor(source), source.driveType, &refusal);
        if (!driver) {
            error = path + ": not " + KindWithArticle(kind) + " volume";
            if (!probe.type.empty() && !IsKindType(kind, probe.type))
                error += " (it holds " + probe.type + ")";
            else if (kind == SourceKind::ExFat && !refusal.empty())
                error += ": " + refusal;
            return nullptr;
        }
        return WithDrive(std::move(driver), source);
    }

    if (kind == SourceKind::Auto) {
        // The drivers' own boot-sector tests decide: the system finds nothing on a card
        // with read errors, nor on a FUSE file; it only lends the label.
        if (auto driver = RecogniseVolume(device, source.devicePath, source.mountPoint, DisplayNameFor(source),
                                          source.driveType))
            return WithDrive(std::move(driver), source);
        const std::string refusal = RefusalOfClaimedVolume(device, source);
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

    std::string name = source.mountPoint.empty() ? source.devicePath : DisplayNameFor(source);
    // A whole disk is named by its model, as in the device list.
    if (source.isDevice && source.mountPoint.empty() && !source.model.empty())
        name = source.model;
    return WithDrive(OpenRawDriver(std::move(device), name, source.driveType, error), source);
}
