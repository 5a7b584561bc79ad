#include "sources/DriverFactory.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "carving/VirtualDriver.h"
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
// "fuseblk") or are the file-system names of another system ("FAT", "FAT32", "NTFS").
// A "fuseblk" mount is mostly ntfs-3g, but FUSE hides the real file system: it gets an
// NTFS driver, whose Open reads the boot sector and refuses anything that is not NTFS,
// so an exFAT or other FUSE volume simply does not open and is left out of the list.
std::unique_ptr<CLogicalDriver> CreateVolumeDriver(const std::string& fsType)
{
    const std::string name = Lower(fsType);
    std::unique_ptr<CLogicalDriver> driver;
    if (name == "vfat" || name == "msdos" || name.rfind("fat", 0) == 0)
        driver = std::make_unique<CFATDriver>();
    else if (name == "ntfs" || name == "ntfs3" || name == "ntfs-3g" || name == "fuseblk")
        driver = std::make_unique<CNTFSDriver>();
    return driver;
}

std::unique_ptr<CLogicalDriver> OpenVolumeDriver(DevicePtr device, const std::string& fsType,
                                                 const std::string& devicePath, const std::string& mountPoint,
                                                 const std::string& displayName, uint32_t driveType)
{
    std::unique_ptr<CLogicalDriver> driver = CreateVolumeDriver(fsType);
    if (!driver || !device)
        return nullptr;
    // The boot sector: one device sector, at least 512 bytes.
    std::vector<uint8_t> sector(std::max<uint32_t>(device->SectorSize(), 512));
    if (!device->ReadAt(0, sector.data(), sector.size()))
        return nullptr;
    driver->m_strDevicePath = devicePath;
    driver->m_strMountPoint = mountPoint;
    if (!driver->AttachPartition(std::move(device), sector.data(), 0) ||
        !driver->Open(driveType, displayName, true))
        return nullptr;
    return driver;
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
