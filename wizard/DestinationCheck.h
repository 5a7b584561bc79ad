// "Do not save onto the device you are recovering from": whether the destination folder
// lies on the scanned volume (on Windows: the same drive letter) or on the same physical
// disk as the scanned volume or drive (platform/DiskIdentity.h). A disk image is never
// that disk.
#pragma once

#include <QString>

class CDriver;

// Remembers the device of the driver that is about to be scanned.
void RecordScannedDevice(const CDriver* driver);
// The whole-disk name ("sdb", "mmcblk0") that the destination folder lives on, or that
// the block device at devicePath belongs to; empty when it cannot be told.
QString DiskOfFolder(const QString& folder);
QString DiskOfBlockDevice(const QString& devicePath);
// True when folder lies on the disk recorded by RecordScannedDevice.
bool IsOnScannedDevice(const QString& folder);
