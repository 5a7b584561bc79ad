// Checks of the destination folder before the save starts.
//
// "Do not save onto the device you are recovering from": whether the destination folder
// lies on the scanned volume (on Windows: the same drive letter) or on the same physical
// disk as the scanned volume or drive (platform/DiskIdentity.h). A disk image is never
// that disk.
//
// The folder must be able to take files: a missing one (a new account often has no
// documents folder yet) is created with its parents, and one that cannot be created or
// written is refused with a text that names it.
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

// Creates the folder with its parents when it is missing. Empty when files can be saved
// there; otherwise the text that tells the user why not, with the folder's path.
QString PrepareDestination(const QString& folder);
