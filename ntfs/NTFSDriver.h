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

    // Content is read cluster by cluster and ends before the first cluster that cannot be
    // read, and with the volume's last cluster.
    bool Open(uint32_t driveType, const std::string& displayName, bool raw) override;

    const NTFSBootSector& BootSector() const { return m_boot; }
    CNTFSDirectory* DeletedFiles() const;

protected:
    // Parses the boot sector and runs the boot sector tests in their order.
    bool ParseBootSector(const uint8_t* bytes) override;
    std::unique_ptr<CDirectory> NewDirectory() const override;
    std::unique_ptr<CFSFile> NewFile() const override;
    std::vector<std::string> SyntheticFolderNames() const override { return {"LostFiles", "DeletedFiles"}; }
    // A find's size on disk is its size.
    uint64_t SizeOnDisk(uint64_t size) const override { return size; }

private:
    NTFSBootSector m_boot;
};
