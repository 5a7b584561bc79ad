// A file carved from an NTFS volume: its content is the run of consecutive clusters
// that starts at m_nStartUnit.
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

    // Copies the content cluster by cluster. An unreadable cluster, or the end of the
    // volume, ends the content early; the result is still true. False only when stopped
    // while a sink was given.
    bool ReadContent(CFile& out, IWindowSink* sink, bool* replaceAll) override;

    // Where the content begins on the device or image, and the cluster it begins at.
    uint64_t GetContentOffset() const override;
    uint64_t GetFirstUnit() const override { return m_nStartUnit; }

    uint32_t m_nStartUnit = 0;
};
