// The raw driver: a whole drive (or disk image) read as a row of 512-byte sectors, one
// sector per allocation unit, with files found by carving alone.
#pragma once

#include <cstdint>

#include "engine/DirEntry.h"
#include "engine/Driver.h"

class CVirtualDriver : public CLogicalDriver {
public:
    CVirtualDriver();

    // Takes the device and the drive's description. The driver keeps a reference to the
    // device and so closes it when the last user lets go.
    bool AttachPhysicalDrive(DevicePtr device, const DriveInfo& info);

    bool Open(uint8_t drive, uint32_t driveType, const std::string& displayName, bool raw) override;
    void BuildTree() override;
    bool ReadUnit(uint32_t unit, uint32_t reserved, uint8_t* buffer) override;
    const uint8_t* ViewUnit(uint32_t unit) override;
    bool CarveAtUnit(uint32_t unit, CClaimedUnits* claimed, IWindowSink* sink) override;
};

class CVirtualDirectory : public CDirectory {
public:
    bool HasSubdirectories(bool) override { return false; }
};

class CVirtualFile : public CFSFile {
public:
    // No folder: the find lies somewhere on the drive, not in a directory.
    std::string GetLocation() const override { return {}; }

    // Copies the file sector by sector from its start unit. A sector that cannot be read
    // ends the copy early (still true); false only when stopped.
    bool ReadContent(CFile& out, IWindowSink* sink, bool* replaceAll) override;

    uint64_t GetContentOffset() const override;
    uint64_t GetFirstUnit() const override { return m_nStartUnit; }

    uint64_t m_nStartUnit = 0;
};
