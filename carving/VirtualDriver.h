// The raw driver: a whole drive (or disk image) read as a row of 512-byte sectors, one
// sector per allocation unit, with files found by carving alone.
#pragma once

#include <cstdint>

#include "engine/DirEntry.h"
#include "engine/Driver.h"

class CVirtualDirectory : public CDirectory {
public:
    bool HasSubdirectories(bool) override { return false; }
};

class CVirtualFile : public CFSFile {
public:
    // No folder: the find lies somewhere on the drive, not in a directory.
    std::string GetLocation() const override { return {}; }
};

class CVirtualDriver : public CLogicalDriver {
public:
    CVirtualDriver();

    // Takes the device and the drive's description. The driver keeps a reference to the
    // device and so closes it when the last user lets go.
    bool AttachPhysicalDrive(DevicePtr device, const DriveInfo& info);

    // Content is read unit by unit and ends before the first unit that cannot be read.
    bool Open(uint32_t driveType, const std::string& displayName, bool raw) override;

protected:
    std::unique_ptr<CDirectory> NewDirectory() const override { return std::make_unique<CVirtualDirectory>(); }
    std::unique_ptr<CFSFile> NewFile() const override { return std::make_unique<CVirtualFile>(); }
};
