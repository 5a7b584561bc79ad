// Feeds arbitrary bytes to the volume drivers as a device in memory: the first byte picks
// the FAT, NTFS or raw-drive driver (its low bits modulo 3), the rest is the device,
// padded with zeros to a quarter of a megabyte. With the first byte's top bit set, the
// next eight bytes make up to four ranges of sectors fail (start sector / 2, length in
// sectors), and bit 6 reads the device through the read-ahead layer. Whatever the bytes,
// opening ends with a clear yes or no; the scan (the pass of names through the
// directories, then the sweep) ends and reads nothing outside the device; every carved
// find lies in the sweep range with a size below the limit; and reading any file gives
// the device's own bytes of its extents (zeros in the failing sectors, and exactly those
// counted as unreadable), never more than its size.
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
#include "platform/ReadAheadDevice.h"

namespace {

constexpr size_t kSectorBytes = 512;
constexpr size_t kDeviceBytes = 256 * 1024;

struct FailingSectors {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;   // byte offset, bytes
    bool Fails(uint64_t offset) const
    {
        for (const auto& [begin, bytes] : ranges)
            if (offset >= begin && offset - begin < bytes)
                return true;
        return false;
    }
};

std::unique_ptr<CLogicalDriver> OpenDriver(uint8_t kind, const std::vector<uint8_t>& image, const FailingSectors& failing,
                                           bool readAhead)
{
    auto memory = std::make_shared<CMemoryDevice>(image);
    auto flaky = std::make_shared<CFailingRangeDevice>(memory);
    for (const auto& [begin, bytes] : failing.ranges)
        flaky->FailRange(begin, bytes);
    DevicePtr device = flaky;
    if (readAhead)
        device = std::make_shared<CReadAheadDevice>(flaky, 64 * 1024, 2);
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

// Reading a file gives the device's own bytes of its extents, one after another, with
// zeros in the failing sectors and exactly those counted as unreadable, never more than
// its size, and every extent lies on the device.
void CheckContent(const CFSFile& file, const std::vector<uint8_t>& image, const FailingSectors& failing)
{
    std::vector<uint8_t> expected;
    std::vector<bool> unreadable;
    for (const ByteExtent& extent : file.m_extents) {
        if (extent.isHole) {
            expected.insert(expected.end(), size_t(extent.length), 0);
            unreadable.insert(unreadable.end(), size_t(extent.length), false);
            continue;
        }
        if (extent.offset > image.size() || extent.length > image.size() - extent.offset)
            std::abort();
        for (uint64_t at = extent.offset; at < extent.offset + extent.length; ++at) {
            const bool fails = failing.Fails(at);
            expected.push_back(fails ? 0 : image[size_t(at)]);
            unreadable.push_back(fails);
        }
    }
    CCollectedFile content;
    file.ReadContent(content);
    if (content.m_bytes.size() > file.m_nSize || content.m_bytes.size() > expected.size() ||
        std::memcmp(content.m_bytes.data(), expected.data(), content.m_bytes.size()) != 0)
        std::abort();
    uint64_t zeros = 0;
    for (size_t i = 0; i < content.m_bytes.size(); ++i)
        zeros += unreadable[i];
    if (file.UnreadableBytes() != zeros)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kDeviceBytes + 1)
        return 0;
    const uint8_t kind = data[0] & 0x3F;
    FailingSectors failing;
    size_t at = 1;
    if (data[0] & 0x80) {
        if (size < 9)
            return 0;
        for (; at < 9; at += 2)
            if (data[at + 1] != 0)
                failing.ranges.emplace_back(uint64_t(data[at]) * 2 * kSectorBytes, uint64_t(data[at + 1]) * kSectorBytes);
    }
    std::vector<uint8_t> image(data + at, data + size);
    image.resize(kDeviceBytes, 0);

    std::unique_ptr<CLogicalDriver> driver = OpenDriver(kind, image, failing, (data[0] & 0x40) != 0);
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
        CheckContent(*file, image, failing);
    }
    if (finds != found)
        std::abort();
    return 0;
}
