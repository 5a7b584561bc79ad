// The driver for NTFS volumes and images of them.
//
// The allocation units are the volume's clusters, unit u beginning at sector
// u x sectors per cluster. Before the sweep, the master file table gives the files it
// knows by name: live ones in their folders below the root, deleted ones (whose clusters
// no file has taken since) below DeletedFiles in their folders; every cluster in use is
// claimed, and the sweep carves the free clusters left into LostFiles.
#pragma once

#include <cstdint>

#include "carving/Recognition.h"
#include "engine/VolumeDriver.h"
#include "ntfs/MFTFiles.h"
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
    // NTFS keeps a copy of its boot sector in the last sector of its partition.
    std::vector<uint64_t> BackupBootSectors(uint64_t deviceSectors) const override
    {
        if (deviceSectors < 2)
            return {};
        return {deviceSectors - 1};
    }
    CNTFSDirectory* DeletedFiles() const;
    CDirectory* DeletedFilesFolder() const override { return DeletedFiles(); }

    // Reads the master file table (NTFSKnownFiles.cpp). False when the table cannot be
    // located or its own record is damaged: the scan then carves alone.
    bool ListKnownFiles(KnownListing& listing) override;
    // What the last pass over the table met.
    const MFTCounts& TableCounts() const { return m_mftCounts; }

protected:
    // Parses the boot sector and runs the boot sector tests in their order.
    bool ParseBootSector(const uint8_t* bytes) override;
    // The copy lies just past the sectors the volume counts.
    bool ParseBackupBootSector(const uint8_t* bytes, uint64_t sector) override;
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
    MFTCounts m_mftCounts;
};
