#include "platform/StorageInventory.h"

#include <algorithm>

const StorageDrive* StorageInventory::FindDrive(const std::string& id) const
{
    auto it = std::find_if(drives.begin(), drives.end(), [&](const StorageDrive& d) { return d.id == id; });
    return it == drives.end() ? nullptr : &*it;
}

const StorageBlock* StorageInventory::FindBlock(const std::string& id) const
{
    auto it = std::find_if(blocks.begin(), blocks.end(), [&](const StorageBlock& b) { return b.id == id; });
    return it == blocks.end() ? nullptr : &*it;
}
