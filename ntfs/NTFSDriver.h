// The driver for NTFS volumes and images of them.
//
// The allocation units are the volume's clusters, unit u beginning at sector
// u x sectors per cluster. Every find is carved; the master file table is not read, so
// live and deleted pictures are found alike. The tree is the root with LostFiles (the
// finds) and DeletedFiles (kept empty).
#pragma once

#include <array>
#include <cstdint>

#include "engine/Driver.h"
#include "ntfs/NTFSBootSector.h"

class CNTFSDirectory;

class CNTFSDriver : public CLogicalDriver {
public:
    CNTFSDriver();
    ~CNTFSDriver() override;

    uint64_t UnitToSector(uint32_t unit) override;
    // Carves with the common procedure; the find's size on disk is its size.
    bool CarveAtUnit(uint32_t unit, CClaimedUnits* claimed, IWindowSink* sink) override;
    // Reads sector 0 and runs the boot sector tests in their order.
    bool CheckVolume() override;
    void BuildTree() override;
    bool Open(uint8_t drive, uint32_t driveType, const std::string& displayName, bool raw) override;
    // As on FAT: an NTFS partition inside a larger device, opened later with raw = true.
    bool AttachPartition(DevicePtr device, const uint8_t* bootSector, uint32_t sectorOffset) override;
    bool ShowsAccessTime() const override { return true; }

    // Byte offset on the device at which a unit begins.
    uint64_t UnitByteOffset(uint32_t unit);

    const NTFSBootSector& BootSector() const { return m_boot; }
    CNTFSDirectory* DeletedFiles() const { return m_pDeletedFiles; }

private:
    std::array<uint8_t, NTFS_BOOT_SECTOR_BYTES> m_bootSector{};
    bool m_bBootSectorGiven = false;   // by AttachPartition
    NTFSBootSector m_boot;
    CNTFSDirectory* m_pDeletedFiles = nullptr;   // owned through the root
};
