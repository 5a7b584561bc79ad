// Opening a device the way a desktop user can: directly when this process may read it
// (root, the disk group, an image file, a Windows administrator), else on Linux through
// udisks2, which asks polkit (and so possibly the user, for the administrator password)
// and hands over a read-only descriptor. Write access is never asked for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/Device.h"

enum class DeviceOpenFailure {
    None,
    NotFound,        // no such file or device
    NoRights,        // this process may not read it and nothing could open it on its behalf
    NotAuthorized,   // udisks2 asked polkit, which refused (or had no one to ask)
    Dismissed,       // the password prompt was dismissed
    InUse,           // mounted: udisks2 hands out only devices that nothing holds
    Other,
};

// Whether this process may open the device for reading itself (no password needed).
bool CanOpenDirectly(const std::string& path);

// Whether this process may read every device (Linux: root; Windows: an administrator
// with the rights in force), so that the lists are complete.
bool MayReadEveryDevice();

// Opens read-only, directly or through udisks2. On failure returns null with a one-line
// reason ("not authorized to read this device (udisks2 asked polkit; ...)") and what kind
// of failure it was.
DevicePtr OpenDeviceWithRights(const std::filesystem::path& path, std::string* error = nullptr,
                               DeviceOpenFailure* failure = nullptr);
