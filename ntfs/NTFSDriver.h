// The driver for NTFS volumes and images of them.
//
// The allocation units are the volume's clusters, unit u beginning at sector
// u x sectors per cluster. Every find is carved; the master file table is not read, so
// live and deleted pictures are found alike. The tree is the root with LostFiles (the
// finds) and DeletedFiles (kept empty).
#pragma once

#include <cstdint>

#include "carving/Recognition.h"
#include "engine/VolumeDriver.h"
#include "ntfs/NTFSBootSector.h"
#include "ntfs/NTFSDirectory.h"
#include "ntfs/NTFSFile.h"

class CNTFSDriver : public CVolumeDriver {
public:
    CNTFSDriver()
    {
        m_nFsKind = FS_NTFS;
        AttachCarving(*this);
    }

    const NTFSBootSector& BootSector() const { return m_boot; }
    CNTFSDirectory* DeletedFiles() const;

protected:
    // Parses the boot sector and runs the boot sector tests in their order.
    bool ParseBootSector(const uint8_t* bytes) override;
    // Unit u begins at sector u x sectors per cluster. Content is read cluster by cluster
    // and ends before the first cluster that cannot be read, and with the volume's last
    // cluster.
    bool LayoutVolume(UnitLayout& layout) override;
    std::unique_ptr<CDirectory> NewDirectory() const override { return std::make_unique<CNTFSDirectory>(); }
    std::unique_ptr<CFSFile> NewFile() const override { return std::make_unique<CNTFSFile>(); }
    std::vector<std::string> SyntheticFolderNames() const override { return {"LostFiles", "DeletedFiles"}; }
    // A find's size on disk is its size.
    uint64_t SizeOnDisk(uint64_t size) const override { return size; }

private:
    NTFSBootSector m_boot;
};
