// A file carved from an NTFS volume: its content is the run of consecutive clusters
// that starts at the cluster where it was found (its one extent).
#pragma once

#include <cstdint>

#include "engine/DirEntry.h"

class CNTFSFile : public CFSFile {
public:
    // The size operations complete the entry's details first (LoadDetails), so a carved
    // NTFS entry is complete whichever of them is asked first.
    uint64_t GetSize() override;
    uint64_t GetSizeOnDisk() override;
    std::string GetSizeText(bool withBytes) override;
    std::string GetSizeOnDiskText(bool withBytes) override;
};
