// Turns the SOURCE of a scan into an open driver (a device path, an image file, or the
// mount point of a volume), read as --as says.
#pragma once

#include <memory>
#include <string>

#include "engine/Driver.h"

struct ScanSource {
    std::unique_ptr<CLogicalDriver> driver;
    std::string devicePath;     // what is actually read: the device or image file
    std::string notice;         // why auto carves a volume whole (its boot sector was refused)
};

// `as` is auto, raw, fat, ntfs or exfat. False with a one-line reason.
bool OpenScanSource(const std::string& path, const std::string& as, ScanSource& source, std::string& error);
