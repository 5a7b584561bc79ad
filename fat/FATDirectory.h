// The directories of a FAT driver's tree: the root and the synthetic LostFiles.
#pragma once

#include <cstdint>

#include "engine/DirEntry.h"

class CFATDirectory : public CDirectory {
public:
    // Only LostFiles has something worth listing beneath it.
    bool HasSubdirectories(bool includeDeleted) override;

    uint32_t m_nFirstCluster = 0;   // 0: the fixed root region of FAT12/16
    uint32_t m_nFirstSector = 0;    // the fixed root region's first sector
};
