// A file carved from a FAT volume: its content is the run of consecutive clusters that
// starts at m_nFirstUnit.
#pragma once

#include <cstdint>

#include "engine/DirEntry.h"

class CFATFile : public CFSFile {
public:
    // Streams the content in chunks of 64 KiB. A sector that cannot be read, or the end
    // of the volume, ends the content early; the result is still true. False only when
    // stopped while a sink was given.
    bool ReadContent(CFile& out, IWindowSink* sink, bool* replaceAll) override;

    // Where the content begins on the device or image, and the cluster it begins at.
    uint64_t GetContentOffset() const override;
    uint64_t GetFirstUnit() const override { return m_nFirstUnit; }

    uint32_t m_nFirstUnit = 0;

    static constexpr uint32_t CHUNK_BYTES = 65536;
};
