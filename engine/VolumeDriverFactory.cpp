// Which driver a volume gets, by the name of its file system.
#include <algorithm>
#include <cctype>

#include "engine/Driver.h"
#include "fat/FATDriver.h"
#include "ntfs/NTFSDriver.h"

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
    if (name == "vfat" || name == "msdos" || name.rfind("fat", 0) == 0)
        return std::make_unique<CFATDriver>();
    if (name == "ntfs" || name == "ntfs3" || name == "ntfs-3g" || name == "fuseblk")
        return std::make_unique<CNTFSDriver>();
    return nullptr;
}
