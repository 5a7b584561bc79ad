// The inventory from the kernel's own lists, for machines without udisks2: the whole
// disks under /sys/block and the mounted file systems of the mount table, with the type
// and label that libblkid reads. It cannot open anything on a user's behalf.
#pragma once

#include "platform/StorageInventory.h"

class CLinuxStorageBackend final : public IStorageBackend {
public:
    const char* Name() const override { return "linux"; }
    bool Inventory(StorageInventory& out, std::string* error = nullptr) override;
    bool OpensForUser() const override { return false; }
};
