// Feeds arbitrary bytes to the signature test and every length walker: the input becomes
// a small drive image in memory and every unit of it is probed as the sweep would probe
// it. Whatever the bytes, a probe must end, read nothing outside the image and report
// only sizes between 1 and MAX_FIND_SIZE - 1.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "carving/VirtualDriver.h"
#include "carving/Walkers.h"
#include "platform/MemoryDevice.h"

namespace {

constexpr size_t kUnitBytes = 512;
constexpr size_t kMaxInput = 256 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    // Units 0 and 1 are never swept by the raw driver; the input starts at unit 2.
    std::vector<uint8_t> image(2 * kUnitBytes, 0);
    image.insert(image.end(), data, data + size);
    image.resize((image.size() + kUnitBytes - 1) / kUnitBytes * kUnitBytes + kUnitBytes, 0);

    CVirtualDriver driver;
    DriveInfo info;
    info.totalSectors = static_cast<uint32_t>(image.size() / kUnitBytes);
    if (!driver.AttachPhysicalDrive(std::make_shared<CMemoryDevice>(std::move(image)), info) ||
        !driver.Open(DRIVE_FIXED, "fuzz", true))
        std::abort();
    driver.m_typeSelection.SetAll(true);

    for (uint32_t unit = driver.m_nFirstUnit; unit <= driver.m_nLastUnit; ++unit) {
        FileTypeCode type = FT_NONE;
        uint32_t found = 0;
        if (driver.m_pRecogniser->RecogniseAtUnit(unit, type, found) &&
            (found == 0 || found >= MAX_FIND_SIZE || ExtensionText(type).empty()))
            std::abort();
    }
    return 0;
}
