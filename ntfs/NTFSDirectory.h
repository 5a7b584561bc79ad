// The directories of an NTFS driver's tree: the root, LostFiles and DeletedFiles.
#pragma once

#include "engine/DirEntry.h"

class CNTFSDirectory : public CDirectory {
public:
    // True for the volume's root directory only.
    bool HasSubdirectories(bool includeDeleted) override;
};
