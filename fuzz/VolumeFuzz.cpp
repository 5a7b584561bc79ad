// Feeds arbitrary bytes to the volume drivers as a device in memory: the first byte picks
// the FAT, NTFS or raw-drive driver, the rest is the device, padded with zeros to a
// quarter of a megabyte. Whatever the bytes, opening ends with a clear yes or no; the
// sweep ends and reads nothing outside the device; every find lies in the sweep range
// with a size below the limit; and reading a find gives the device's own bytes from the
// find's first unit on, never more than its size.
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
            content.m_bytes.size() > image.size() - offset ||
            std::memcmp(content.m_bytes.data(), image.data() + offset, content.m_bytes.size()) != 0)
            std::abort();
    }
    if (finds != found)
        std::abort();
    return 0;
}
