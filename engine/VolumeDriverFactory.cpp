// Chooses the volume driver for a file system named by libblkid or the boot sector.
#include "engine/Driver.h"

std::unique_ptr<CLogicalDriver> CreateVolumeDriver(const std::string& fsType)
{
    (void)fsType;
    return nullptr;
}
