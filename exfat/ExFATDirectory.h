// The folders of an exFAT driver's tree: the root, the folders read from the volume, and
// the synthetic LostFiles.
#pragma once

#include "engine/DirEntry.h"

class CExFATDirectory : public CDirectory {
public:
    // LostFiles, and any folder that holds a folder.
    bool HasSubdirectories(bool includeDeleted) override;
};
