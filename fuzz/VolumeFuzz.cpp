// Feeds arbitrary bytes to the volume drivers as a device in memory: the first byte picks
// the FAT, NTFS or raw-drive driver (its low bits modulo 3), the rest is the device,
// padded with zeros to a quarter of a megabyte. With the first byte's top bit set, the
// next eight bytes make up to four ranges of sectors fail (start sector / 2, length in
// sectors), and bit 6 reads the device through the read-ahead layer. Whatever the bytes,
// opening ends with a clear yes or no; the sweep ends and reads nothing outside the
// device; every find lies in the sweep range with a size below the limit; and reading a
// find gives the device's own bytes from the find's first unit on (zeros in the failing
// sectors, and exactly those counted as unreadable), never more than its size.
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
#include "ntfs/NTFSDriver.h"
#include "platform/MemoryDevice.h"
#include "platform/OutputFile.h"
#include "platform/ReadAheadDevice.h"

namespace {

constexpr size_t kSectorBytes = 512;
constexpr size_t kDeviceBytes = 256 * 1024;

// Keeps what a find's content read delivers.
class CCollectedFile : public CFile {
public:
    void Write(const void* data, size_t bytes) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + bytes);
    }
    uint64_t Length() const override { return m_bytes.size(); }
    std::vector<uint8_t> m_bytes;
};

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
    if (!driver->SweepUnits(nullptr, found))
        std::abort();

    size_t finds = 0;
    for (size_t i = 0; driver->m_pLostFiles && i < driver->m_pLostFiles->ChildCount(); ++i) {
        auto* file = dynamic_cast<CFSFile*>(driver->m_pLostFiles->Child(i));
        if (!file)
            continue;
        ++finds;
        const uint64_t unit = file->GetFirstUnit();
        if (unit < driver->m_nFirstUnit || unit > driver->m_nLastUnit || file->m_nSize == 0 ||
            file->m_nSize >= MAX_FIND_SIZE || file->GetType().empty())
            std::abort();
        CCollectedFile content;
        file->ReadContent(content);
        const uint64_t offset = file->GetContentOffset();
        if (content.m_bytes.size() > file->m_nSize || offset > image.size() ||
            content.m_bytes.size() > image.size() - offset)
            std::abort();
        // The device's bytes, with zeros in the failing sectors, and those counted.
        uint64_t zeros = 0;
        for (size_t i = 0; i < content.m_bytes.size(); ++i) {
            const bool fails = failing.Fails(offset + i);
            zeros += fails;
            if (content.m_bytes[i] != (fails ? 0 : image[offset + i]))
                std::abort();
        }
        if (file->UnreadableBytes() != zeros)
            std::abort();
    }
    if (finds != found)
        std::abort();
    return 0;
}
