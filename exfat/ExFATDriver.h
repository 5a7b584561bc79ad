// The driver for exFAT volumes (SDXC cards of 64 GB and more, and the cameras that format
// them) and images of them.
//
// The allocation units are the clusters of the cluster heap, numbered 2 .. count + 1 as
// the volume numbers them. The boot region is checked whole, its checksum sector
// included, before anything else is read. The directory pass (ReadDirectories) reads the
// folders, live and deleted, with where each file's content lies; the sweep carves the
// clusters with the common procedure and reads finds back as runs of consecutive
// clusters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "carving/Recognition.h"
#include "engine/KnownFiles.h"
#include "engine/VolumeDriver.h"
#include "exfat/ExFATBootSector.h"
#include "exfat/ExFATDirectory.h"
#include "exfat/ExFATDirectoryPass.h"
#include "exfat/ExFATFile.h"

class CExFATDriver : public CVolumeDriver {
public:
    CExFATDriver()
    {
        m_nFsKind = FS_EXFAT;
        AttachCarving(*this);
    }

    const ExFATBootSector& BootSector() const { return m_boot; }
    // The label from the root's label entry; empty when it has none.
    const std::string& VolumeLabel() const { return m_strLabel; }

    // Opens as every volume driver does, then reads the root's own entries for the label.
    bool Open(uint32_t driveType, const std::string& displayName, bool raw) override;

    // The directory pass over the volume (RunExFATDirectoryPass).
    bool ReadDirectories(ExFATDirectoryPassResult& result, const std::function<bool()>& stopRequested = {});
    // The directory pass's files and folders for the scan: live ones all, deleted ones
    // whose clusters are still theirs; the folders' clusters, the allocation bitmap and
    // the up-case table as explained units.
    bool ListKnownFiles(KnownListing& listing) override;

    // Where a named file's content lies: its clusters up to the valid data length, then
    // a hole of zeros up to the data length. A content whose clusters end early (a chain
    // cut short) ends with them.
    std::vector<ByteExtent> ContentExtents(const ExFATNamedEntry& entry) const;

    // Content comes in chunks of 64 KiB and ends before the first sector that cannot be
    // read.
    static constexpr uint32_t CONTENT_CHUNK_BYTES = 65536;

protected:
    // Parses and checks the boot sector, then reads the boot region (sectors 0 .. 11) and
    // checks its checksum.
    bool ParseBootSector(const uint8_t* bytes) override;
    // Cluster c begins at the cluster heap offset + (c - 2) x sectors per cluster; the
    // sweep takes clusters 2 .. count + 1.
    bool LayoutVolume(UnitLayout& layout) override;
    std::unique_ptr<CDirectory> NewDirectory() const override { return std::make_unique<CExFATDirectory>(); }
    std::unique_ptr<CFSFile> NewFile() const override { return std::make_unique<CExFATFile>(); }

private:
    ExFATBootSector m_boot;
    std::string m_strLabel;
};
