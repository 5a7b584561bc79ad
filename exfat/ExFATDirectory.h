// The folders of an exFAT driver's tree: the root, the synthetic LostFiles and the
// folders of the files known by name.
#pragma once

#include "engine/DirEntry.h"

class CExFATDirectory : public CDirectory {
public:
    // LostFiles, and a folder that holds folders of the volume (deleted ones only with
    // includeDeleted).
    bool HasSubdirectories(bool includeDeleted) override { return HoldsVolumeFolders(includeDeleted); }
};
