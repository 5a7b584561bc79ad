// Turns the SOURCE of a scan into an open driver: a device path or image file directly,
// a mount point through the volume mounted there.
#pragma once

#include <memory>
#include <string>

#include "engine/Driver.h"

struct ScanSource {
    std::unique_ptr<CLogicalDriver> driver;
    std::string devicePath;     // what is actually read: the device or image file
};

// `as` is auto, raw, fat or ntfs. False with a one-line reason.
bool OpenScanSource(const std::string& path, const std::string& as, ScanSource& source, std::string& error);

// The block device mounted at `folder`, or empty when nothing is mounted exactly there.
std::string MountedDeviceAt(const std::string& folder);
