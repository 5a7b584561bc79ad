// The driver for NTFS volumes and images of them.
//
// The allocation units are the volume's clusters, unit u beginning at sector
// u x sectors per cluster. Every find is carved; the master file table is not read, so
// live and deleted pictures are found alike. The tree is the root with LostFiles (the
// finds) and DeletedFiles (kept empty).
#pragma once

#include <cstdint>

#include "engine/VolumeDriver.h"
#include "ntfs/NTFSBootSector.h"

class CNTFSDirectory;

class CNTFSDriver : public CVolumeDriver {
public:
    CNTFSDriver();
    ~CNTFSDriver() override;

    uint64_t UnitToSector(uint32_t unit) override;
    // Carves with the common procedure; the find's size on disk is its size.
    bool CarveAtUnit(uint32_t unit, CClaimedUnits* claimed, IWindowSink* sink) override;
    void BuildTree() override;
    bool Open(uint8_t drive, uint32_t driveType, const std::string& displayName, bool raw) override;

    // Byte offset on the device at which a unit begins.
    uint64_t UnitByteOffset(uint32_t unit);

    const NTFSBootSector& BootSector() const { return m_boot; }
    CNTFSDirectory* DeletedFiles() const { return m_pDeletedFiles; }

protected:
    // Parses the boot sector and runs the boot sector tests in their order.
    bool ParseBootSector(const uint8_t* bytes) override;

private:
    NTFSBootSector m_boot;
    CNTFSDirectory* m_pDeletedFiles = nullptr;   // owned through the root
};
