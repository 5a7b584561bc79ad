/*
 * Lays the photos out on a blank raw drive, in memory or in an image file, and sweeps it for JPEGs
 * so that each photo is available as a find of the driver. Opening succeeds only if the sweep
 * finishes and every photo is matched by start sector and size. The resulting list follows the
 * order of the photos passed in, and its entries are plain pointers to finds reported by the
 * driver.
 */
#include "PhotoDrive.h"

#include <algorithm>
#include <fstream>

#include "engine/DirEntry.h"
#include "engine/ScanObserver.h"
#include "platform/MemoryDevice.h"
#include "sources/DriverFactory.h"
#include "sources/Source.h"

namespace {

constexpr uint32_t kSectorBytes = 512;
constexpr uint64_t kLeadingSectors = 64;   // where a card's first partition would begin
constexpr uint64_t kGapSectors = 8;        // empty space after every photo

// Keeps every find, as the scan page would list it; the sweep itself runs unobserved.
class CFindCollector : public IScanObserver {
public:
    FindVerdict OnFound(CFSFile& find, CFindBytes&) override
    {
        // The pointer is used after the sweep has returned, so this relies on the find outliving
        // the callback.
        m_finds.push_back(&find);
        return FindVerdict::Accepted;
    }
    std::vector<CFSFile*> m_finds;
};

uint64_t SectorsFor(uint64_t bytes)
{
    // Rounds up to whole sectors: 1000 bytes take 2, and 0 bytes take none.
    return (bytes + kSectorBytes - 1) / kSectorBytes;
}

} // namespace

// The image path is used only for the file backing, where an existing file is overwritten.
bool CPhotoDrive::Open(const std::vector<QByteArray>& photos, Backing backing, const std::filesystem::path& imagePath,
                       std::string& error)
{
    std::vector<uint64_t> startSectors;
    uint64_t sectors = kLeadingSectors;
    for (const QByteArray& photo : photos) {
        startSectors.push_back(sectors);
        // Photos of 1000 and 5000 bytes start at sectors 64 and 74 (64 + 2 + 8). The gap keeps the
        // starts distinct even for an empty photo.
        sectors += SectorsFor(uint64_t(photo.size())) + kGapSectors;
    }
    std::vector<uint8_t> bytes(sectors * kSectorBytes, 0);
    for (size_t i = 0; i < photos.size(); ++i)
        std::copy(photos[i].begin(), photos[i].end(), bytes.begin() + std::ptrdiff_t(startSectors[i] * kSectorBytes));

    if (backing == Backing::Memory) {
        auto device = std::make_shared<CMemoryDevice>(std::move(bytes), kSectorBytes, "photos (memory)");
        m_pDriver = OpenRawDriver(std::move(device), "Photo Card", DRIVE_REMOVABLE, error);
    } else {
        {
            // The inner scope closes the file before the driver opens it by path. A failed open or
            // write also shows up in the flush check.
            std::ofstream image(imagePath, std::ios::binary | std::ios::trunc);
            image.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!image.flush()) {
                error = imagePath.string() + ": cannot write the drive image";
                return false;
            }
        }
        m_pDriver = OpenSource(imagePath.string(), SourceKind::Raw, error);
    }
    if (!m_pDriver)
        return false;

    CTypeSelection jpegOnly;
    jpegOnly.SetAll(false);
    jpegOnly.SetRow(ROW_JPG, true);
    m_pDriver->m_typeSelection = jpegOnly;
    CFindCollector collector;
    uint32_t foundCount = 0;
    if (!m_pDriver->SweepUnits(&collector, foundCount)) {
        error = "the sweep did not finish";
        return false;
    }

    // Each photo must come back as one find of its own size at its own place; anything
    // else would time a different picture than the floor decodes.
    m_finds.assign(photos.size(), nullptr);
    uint64_t largest = 0;
    for (CFSFile* find : collector.m_finds) {
        // Finds are matched by comparing their first unit with a sector number, so the driver's
        // units have to be 512-byte sectors counted from the start of the drive.
        const auto at = std::find(startSectors.begin(), startSectors.end(), find->GetFirstUnit());
        if (at == startSectors.end())
            continue;
        const size_t photo = size_t(at - startSectors.begin());
        // A find of another size leaves the slot null, which the check below turns into an error.
        if (find->m_nSize == uint64_t(photos[photo].size()))
            m_finds[photo] = find;
        largest = std::max(largest, find->m_nSize);
    }
    for (size_t i = 0; i < photos.size(); ++i) {
        if (!m_finds[i]) {
            error = "the sweep did not find photo " + std::to_string(i + 1) + " whole at sector " +
                    std::to_string(startSectors[i]);
            return false;
        }
    }
    // Sized once for the largest matched find, so one buffer can hold whichever photo is read.
    if (!m_pDriver->EnsureFoundBuffer(largest)) {
        error = "no memory for the found-file buffer";
        return false;
    }
    return true;
}
