// Reads of devices that take only whole, aligned sectors (raw volumes and drives on
// Windows): whatever the request, the device sees aligned offsets, lengths and buffers,
// and the caller gets exactly the bytes it asked for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/SectorAlignedRead.h"
#include "TestSupport.h"

namespace {

struct AlignedReadCase {
    const char* name;
    uint32_t sectorSize;
    uint64_t offset;
    size_t bytes;
    size_t bufferShift;   // the caller's buffer starts this many bytes past an aligned address
    bool direct;          // handed to the device as it is, without a bounce buffer
};

class SectorAlignedReadTest : public ::testing::TestWithParam<AlignedReadCase> {};

TEST_P(SectorAlignedReadTest, TheDeviceSeesOnlyAlignedReads)
{
    const AlignedReadCase& c = GetParam();
    const std::vector<uint8_t> device = RandomBytes(16 * 4096, 3);
    int reads = 0;
    bool sawCallersBuffer = false;
    std::vector<uint8_t> storage(c.bytes + 8192);
    uint8_t* base = storage.data() + (4096 - reinterpret_cast<uintptr_t>(storage.data()) % 4096) % 4096;
    uint8_t* buffer = base + c.bufferShift;
    auto readAligned = [&](uint64_t offset, uint8_t* into, size_t bytes) {
        ++reads;
        EXPECT_EQ(offset % c.sectorSize, 0u);
        EXPECT_EQ(bytes % c.sectorSize, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(into) % c.sectorSize, 0u);
        sawCallersBuffer = into == buffer;
        std::memcpy(into, device.data() + offset, bytes);
        return true;
    };
    ASSERT_TRUE(ReadSectorAligned(c.offset, buffer, c.bytes, c.sectorSize, device.size(), readAligned));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(sawCallersBuffer, c.direct);
    EXPECT_EQ(std::memcmp(buffer, device.data() + c.offset, c.bytes), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SectorAlignedReadTest,
    ::testing::Values(AlignedReadCase{"AlignedBlock", 512, 4096, 8192, 0, true},
                      AlignedReadCase{"OddOffset", 512, 1000, 512, 0, false},
                      AlignedReadCase{"OddLength", 512, 1024, 100, 0, false},
                      AlignedReadCase{"OddBuffer", 512, 1024, 512, 8, false},
                      AlignedReadCase{"AcrossASectorBorder", 512, 510, 4, 0, false},
                      AlignedReadCase{"LastByte", 512, 16 * 4096 - 1, 1, 0, false},
                      AlignedReadCase{"WholeDevice", 512, 0, 16 * 4096, 0, true},
                      AlignedReadCase{"LargeSectors", 4096, 4096 + 12, 5000, 0, false},
                      AlignedReadCase{"LargeSectorsAligned", 4096, 8192, 4096, 0, true},
                      AlignedReadCase{"HalfOfALargeSector", 4096, 8192, 2048, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SectorAlignedRead, RangesBeyondTheDeviceAndFailedReadsFail)
{
    std::vector<uint8_t> buffer(1024);
    int reads = 0;
    auto succeed = [&](uint64_t, uint8_t*, size_t) { ++reads; return true; };
    auto fail = [&](uint64_t, uint8_t*, size_t) { ++reads; return false; };
    EXPECT_FALSE(ReadSectorAligned(4000, buffer.data(), 200, 512, 4096, succeed));   // ends past the end
    EXPECT_FALSE(ReadSectorAligned(UINT64_MAX - 10, buffer.data(), 100, 512, 4096, succeed));
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(ReadSectorAligned(4000, buffer.data(), 0, 512, 4096, succeed));
    EXPECT_FALSE(ReadSectorAligned(100, buffer.data(), 10, 512, 4096, fail));
    EXPECT_FALSE(ReadSectorAligned(0, buffer.data(), 512, 512, 4096, fail));
}

} // namespace
