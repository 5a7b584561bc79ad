// A drive holding the benchmark's photos, scanned as the wizard scans one: the photos lie
// one after another from sector boundaries with empty sectors between them, the raw
// driver sweeps it with JPEG selected, and every find is a real CVirtualFile in LostFiles.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>

#include "engine/DirEntry.h"
#include "engine/Driver.h"

class CFSFile;

class CPhotoDrive {
public:
    // Memory: the bytes behind a CMemoryDevice (no system calls).
    // ImageFile: the bytes written to a disk image, opened as a scan source is
    // (read-only, with the engine's read-ahead), read through the page cache.
    enum class Backing { Memory, ImageFile };

    // Lays out the photos, opens the drive and sweeps it. imagePath is where the
    // ImageFile backing writes its image (replaced). False with a reason when the drive
    // cannot be made or the sweep does not find every photo whole, at its place.
    bool Open(const std::vector<QByteArray>& photos, Backing backing, const std::filesystem::path& imagePath,
              std::string& error);

    // The find of photo i, and the driver's found-file buffer (room for every find), as
    // the sweep hands them to the scan page.
    CFSFile* FindOf(size_t photo) const { return m_finds[photo]; }
    // The find's bytes as the sweep hands them to the scan page, read into the driver's
    // found-file buffer (large enough for every photo).
    CFindBytes FoundBytes(size_t index) const
    {
        return CFindBytes(*m_finds[index], m_pDriver->m_pFoundBuffer.get(), size_t(m_pDriver->m_nFoundBufferSize));
    }

private:
    std::unique_ptr<CLogicalDriver> m_pDriver;
    std::vector<CFSFile*> m_finds;   // owned by the driver's LostFiles
};
