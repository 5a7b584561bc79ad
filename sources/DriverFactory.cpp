#include "sources/DriverFactory.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "carving/VirtualDriver.h"
#include "engine/VolumeDriver.h"
#include "exfat/ExFATDriver.h"
#include "fat/FATDriver.h"
#include "ntfs/NTFSDriver.h"
#include "sources/DeviceLists.h"

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

// The names come from the mount table or libblkid ("vfat", "msdos", "ntfs", "ntfs3",
// "exfat", "fuseblk") or are the file-system names of another system ("FAT", "FAT32",
// "NTFS", "exFAT"). A "fuseblk" mount is mostly ntfs-3g, but FUSE hides the real file
// system: it gets an NTFS driver, whose Open reads the boot sector and refuses anything
// that is not NTFS. The lists name an exFAT FUSE mount "exfat" from libblkid's probe.
std::unique_ptr<CLogicalDriver> CreateVolumeDriver(const std::string& fsType)
{
    const std::string name = Lower(fsType);
    std::unique_ptr<CLogicalDriver> driver;
    if (name == "exfat")
        driver = std::make_unique<CExFATDriver>();
    else if (name == "vfat" || name == "msdos" || name.rfind("fat", 0) == 0)
        driver = std::make_unique<CFATDriver>();
    else if (name == "ntfs" || name == "ntfs3" || name == "ntfs-3g" || name == "fuseblk")
        driver = std::make_unique<CNTFSDriver>();
    return driver;
}

std::unique_ptr<CLogicalDriver> OpenVolumeDriver(DevicePtr device, const std::string& fsType,
                                                 const std::string& devicePath, const std::string& mountPoint,
                                                 const std::string& displayName, uint32_t driveType,
                                                 std::string* refusal)
{
    if (!device || !CreateVolumeDriver(fsType))
        return nullptr;
    auto open = [&](uint64_t bootSectorAt) -> std::unique_ptr<CLogicalDriver> {
        // The boot sector: one device sector, at least 512 bytes.
        const uint32_t sectorBytes = std::max<uint32_t>(device->SectorSize(), 512);
        std::vector<uint8_t> sector(sectorBytes);
        if (!device->ReadAt(bootSectorAt * sectorBytes, sector.data(), sector.size()))
            return nullptr;
        std::unique_ptr<CLogicalDriver> driver = CreateVolumeDriver(fsType);
        auto* volume = dynamic_cast<CVolumeDriver*>(driver.get());
        driver->m_strDevicePath = devicePath;
        driver->m_strMountPoint = mountPoint;
        const bool attached = bootSectorAt == 0 ? driver->AttachPartition(device, sector.data(), 0)
                                                : volume && volume->AttachBackupBootSector(device, sector.data(), bootSectorAt);
        if (!attached || !driver->Open(driveType, displayName, true)) {
            if (volume && refusal)
                *refusal = volume->RefusalReason();
            return nullptr;
        }
        return driver;
    };

    const uint32_t sectorBytes = std::max<uint32_t>(device->SectorSize(), 512);
    std::vector<uint8_t> probe(sectorBytes);
    if (device->ReadAt(0, probe.data(), probe.size()))
        return open(0);
    // Sector 0 cannot be read: the file system's own copy, when it keeps one.
    std::unique_ptr<CLogicalDriver> model = CreateVolumeDriver(fsType);
    const auto* volume = dynamic_cast<const CVolumeDriver*>(model.get());
    if (!volume)
        return nullptr;
    for (uint64_t backup : volume->BackupBootSectors(device->Size() / sectorBytes))
        if (auto driver = open(backup))
            return driver;
    return nullptr;
}

const std::vector<std::string>& VolumeRecognitionOrder()
{
    static const std::vector<std::string> order = {"vfat", "ntfs", "exfat"};
    return order;
}

std::unique_ptr<CLogicalDriver> RecogniseVolume(const DevicePtr& device, const std::string& devicePath,
                                                const std::string& mountPoint, const std::string& displayName,
                                                uint32_t driveType)
{
    for (const std::string& fsType : VolumeRecognitionOrder())
        if (auto driver = OpenVolumeDriver(device, fsType, devicePath, mountPoint, displayName, driveType))
            return driver;
    return nullptr;
}

std::unique_ptr<CLogicalDriver> OpenRawDriver(DevicePtr device, const DriveInfo& info)
{
    auto driver = std::make_unique<CVirtualDriver>();
    driver->AttachPhysicalDrive(std::move(device), info);
    if (!driver->Open(info.driveType, info.name, true))
        return nullptr;
    return driver;
}

std::unique_ptr<CLogicalDriver> OpenRawDriver(DevicePtr device, const std::string& displayName, uint32_t driveType,
                                              std::string& error)
{
    DriveInfo info;
    info.name = displayName;
    info.driveType = driveType;
    info.bytesPerSector = 512;
    info.sectorsPerUnit = 1;
    info.totalSectors = ClampedSectorCount(device->Size(), 512);
    const std::string path = device->Path();
    std::unique_ptr<CLogicalDriver> driver = OpenRawDriver(std::move(device), info);
    if (!driver)
        error = path + ": too small to scan (less than one sector)";
    return driver;
}
