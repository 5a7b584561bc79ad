// Feeds arbitrary bytes to the volume drivers as a device in memory: the first byte picks
// the FAT, NTFS or raw-drive driver, the rest is the device, padded with zeros to a
// quarter of a megabyte. Whatever the bytes, opening ends with a clear yes or no; the
// scan (the pass of names through the directories, then the sweep) ends and reads nothing
// outside the device; every carved find lies in the sweep range with a size below the
// limit; and reading any file gives the device's own bytes of its extents, never more than
// its size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "carving/VirtualDriver.h"
#include "carving/Walkers.h"
#include "engine/DirEntry.h"
#include "engine/Driver.h"
#include "fat/FATDriver.h"
#include "fuzz/CollectedFile.h"
#include "ntfs/NTFSDriver.h"
#include "platform/MemoryDevice.h"
#include "platform/OutputFile.h"

namespace {

constexpr size_t kSectorBytes = 512;
constexpr size_t kDeviceBytes = 256 * 1024;

std::unique_ptr<CLogicalDriver> OpenDriver(uint8_t kind, const std::vector<uint8_t>& image)
{
    auto device = std::make_shared<CMemoryDevice>(image);
    if (kind % 3 == 2) {
        auto driver = std::make_unique<CVirtualDriver>();
        DriveInfo info;
        info.totalSectors = uint32_t(image.size() / kSectorBytes);
        if (!driver->AttachPhysicalDrive(device, info) || !driver->Open(DRIVE_FIXED, "fuzz", true))
            std::abort();   // a raw drive always opens
        return driver;
    }
    std::unique_ptr<CLogicalDriver> driver;
    if (kind % 3 == 0)
        driver = std::make_unique<CFATDriver>();
    else
        driver = std::make_unique<CNTFSDriver>();
    if (!driver->AttachPartition(device, image.data(), 0) || !driver->Open(DRIVE_REMOVABLE, "fuzz", true))
        return nullptr;
    return driver;
}

// Reading a file gives the device's own bytes of its extents, one after another, never
// more than its size, and every extent lies on the device.
void CheckContent(const CFSFile& file, const std::vector<uint8_t>& image)
{
    std::vector<uint8_t> expected;
    for (const ByteExtent& extent : file.m_extents) {
        if (extent.isHole) {
            expected.insert(expected.end(), size_t(extent.length), 0);
            continue;
        }
        if (extent.offset > image.size() || extent.length > image.size() - extent.offset)
            std::abort();
        expected.insert(expected.end(), image.begin() + std::ptrdiff_t(extent.offset),
                        image.begin() + std::ptrdiff_t(extent.offset + extent.length));
    }
    CCollectedFile content;
    file.ReadContent(content);
    if (content.m_bytes.size() > file.m_nSize || content.m_bytes.size() > expected.size() ||
        std::memcmp(content.m_bytes.data(), expected.data(), content.m_bytes.size()) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kDeviceBytes + 1)
        return 0;
    std::vector<uint8_t> image(data + 1, data + size);
    image.resize(kDeviceBytes, 0);

    std::unique_ptr<CLogicalDriver> driver = OpenDriver(data[0], image);
    if (!driver)
        return 0;
    driver->m_typeSelection.SetAll(true);
    uint32_t found = 0;
    // The whole scan: on a FAT volume the directories are read first (the bytes become a
    // small FAT volume, with folders, long names and deleted entries to walk).
    if (!driver->Scan(nullptr, found, true))
        std::abort();

    std::vector<CFSFile*> files;
    if (driver->m_pRoot)
        driver->m_pRoot->CollectFiles(files);
    size_t finds = 0;
    for (CFSFile* file : files) {
        ++finds;
        if (file->m_nSize == 0 || file->GetType().empty())
            std::abort();
        if (file->GetOrigin() == FindOrigin::Carved) {
            const uint64_t unit = file->GetFirstUnit();
            if (unit < driver->m_nFirstUnit || unit > driver->m_nLastUnit || file->m_nSize >= MAX_FIND_SIZE)
                std::abort();
        }
        CheckContent(*file, image);
    }
    if (finds != found)
        std::abort();
    return 0;
}
