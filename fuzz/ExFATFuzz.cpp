// Feeds arbitrary bytes to the exFAT readers: the entry-set reader over the bytes as one
// directory, and the driver over them as a card (a quarter of a megabyte, padded with
// zeros). The first byte's bit 0 asks for the boot checksum to be computed afresh, so
// that inputs get past it and reach the directories. Whatever the bytes: opening ends in
// a clear yes or no; the directory pass and the sweep end; every folder lies before what
// it holds; every content lies on the device within its size; a file whose content is
// intact reads back as the device's own bytes (zeros in its holes); and the scan with
// names ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/DirEntry.h"
#include "exfat/ExFATDriver.h"
#include "fuzz/CollectedFile.h"
#include "platform/MemoryDevice.h"

namespace {

constexpr size_t kDeviceBytes = 256 * 1024;

void SealBootChecksum(std::vector<uint8_t>& image)
{
    const uint8_t shift = image[108];
    const uint32_t bps = shift >= 9 && shift <= 12 ? 1u << shift : 512u;
    if (size_t(bps) * EXFAT_BOOT_REGION_SECTORS > image.size())
        return;
    const uint32_t sum = ExFATBootChecksum(image.data(), bps);
    for (uint32_t at = 0; at < bps; at += 4)
        std::memcpy(image.data() + size_t(bps) * EXFAT_CHECKSUMMED_SECTORS + at, &sum, 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kDeviceBytes + 1)
        return 0;
    std::vector<uint8_t> image(data + 1, data + size);

    const ExFATDirectoryListing listing = ParseExFATDirectory(image.data(), image.size());
    for (const ExFATEntrySet& set : listing.sets)
        if (size_t(set.entryIndex) * EXFAT_ENTRY_BYTES >= image.size())
            std::abort();

    image.resize(kDeviceBytes, 0);
    if (data[0] & 1)
        SealBootChecksum(image);
    auto driver = std::make_unique<CExFATDriver>();
    if (!driver->AttachPartition(std::make_shared<CMemoryDevice>(image), image.data(), 0) ||
        !driver->Open(DRIVE_REMOVABLE, "fuzz", true))
        return 0;

    ExFATDirectoryPassResult pass;
    driver->ReadDirectories(pass);
    const uint32_t highest = driver->BootSector().HighestCluster();
    for (size_t i = 0; i < pass.entries.size(); ++i) {
        const ExFATNamedEntry& entry = pass.entries[i];
        if (entry.parent >= int(i) || entry.parent < -1)
            std::abort();
        for (const ClusterRun& run : entry.runs)
            if (run.first < 2 || run.count == 0 || uint64_t(run.first) + run.count - 1 > highest)
                std::abort();
        uint64_t total = 0;
        for (const ByteExtent& extent : driver->ContentExtents(entry)) {
            total += extent.length;
            if (!extent.isHole && (extent.offset > image.size() || extent.length > image.size() - extent.offset))
                std::abort();
        }
        if (total > entry.set.dataLength)
            std::abort();
        if (!entry.Intact() || entry.set.IsDirectory())
            continue;
        CExFATFile file;
        file.m_pDriver = driver.get();
        file.m_nSize = entry.set.dataLength;
        file.m_extents = driver->ContentExtents(entry);
        CCollectedFile content;
        file.ReadContent(content);
        size_t at = 0;
        for (const ByteExtent& extent : file.m_extents) {
            for (uint64_t k = 0; k < extent.length && at < content.m_bytes.size(); ++k, ++at)
                if (content.m_bytes[at] != (extent.isHole ? 0 : image[extent.offset + k]))
                    std::abort();
        }
    }

    // The whole scan: the names handed to the shared model, then the sweep over the rest.
    driver->m_typeSelection.SetAll(true);
    uint32_t found = 0;
    if (!driver->Scan(nullptr, found) || driver->m_nNamedFinds > found)
        std::abort();
    return 0;
}
