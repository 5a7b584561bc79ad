// The directories of a FAT driver's tree: the root and the synthetic LostFiles.
#pragma once

#include "engine/DirEntry.h"

class CFATDirectory : public CDirectory {
public:
    // Only LostFiles has something worth listing beneath it.
    bool HasSubdirectories(bool includeDeleted) override;
};
