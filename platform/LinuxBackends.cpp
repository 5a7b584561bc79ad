// The inventory backends of Linux: udisks2 when it answers, else the kernel's own lists.
#include "platform/StorageInventory.h"

#include <unistd.h>

#include "platform/LinuxStorage.h"
#include "platform/UDisks2.h"

std::vector<std::unique_ptr<IStorageBackend>> SystemStorageBackends()
{
    std::vector<std::unique_ptr<IStorageBackend>> backends;
    backends.push_back(std::make_unique<CUDisks2Backend>());
    backends.push_back(std::make_unique<CLinuxStorageBackend>());
    return backends;
}

uint32_t CurrentUserNumber()
{
    return static_cast<uint32_t>(::geteuid());
}
