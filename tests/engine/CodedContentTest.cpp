// Reading a content kept in coded units: units stored as they are, sparse ones, coded ones
// decoded, and what becomes of damage (unreadable sectors, data that does not decode,
// stored bytes past the device's end, a unit no coding writes), read whole and from any
// position.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/CodedContent.h"

namespace {

// A coding for the tests: a unit is its stored bytes repeated; data beginning with '!'
// breaks after its third byte.
class CRepeatDecoder : public IUnitDecoder {
public:
    const char* Name() const override { return "repeat"; }
    size_t Decode(const uint8_t* stored, size_t storedBytes, uint8_t* out, size_t outBytes) const override
    {
        const size_t sound = stored[0] == '!' ? 3 : outBytes;
        for (size_t i = 0; i < outBytes; ++i)
            out[i] = i < sound ? stored[i % storedBytes] : 0;
        return sound;
    }
};

const CRepeatDecoder kRepeat;
constexpr uint32_t kUnit = 8;

// 64 bytes of device: "abcdefghijklmnopqrstuvwxyzabcdefghijklmn!pqrstuvwxyzabcdefghijkl", byte 40 a '!'.
std::string Device()
{
    std::string device;
    for (int i = 0; i < 64; ++i)
        device += char('a' + i % 26);
    device[40] = '!';
    return device;
}

ByteExtent At(uint64_t offset, uint64_t length) { return {offset, length, false}; }
ByteExtent Hole(uint64_t length) { return {0, length, true}; }

struct CodedCase {
    const char* name;
    std::vector<ByteExtent> extents;
    uint64_t size;
    std::set<uint64_t> unreadable;   // device bytes that cannot be read (read as zeros)
    std::string content;             // what reads ('.' for a zero byte)
    uint64_t damaged;
};

class CodedContentTest : public ::testing::TestWithParam<CodedCase> {};

TEST_P(CodedContentTest, ReadsWholeAndFromAnyPosition)
{
    const CodedCase& c = GetParam();
    const std::string device = Device();
    const StoredBytesReader read = [&](uint64_t offset, uint8_t* buffer, size_t bytes, uint64_t& unreadable) {
        if (offset > device.size() || bytes > device.size() - offset)
            return false;
        for (size_t i = 0; i < bytes; ++i) {
            const bool bad = c.unreadable.count(offset + i) != 0;
            buffer[i] = bad ? 0 : uint8_t(device[offset + i]);
            unreadable += bad;
        }
        return true;
    };
    const auto text = [](const std::string& bytes) {
        std::string shown = bytes;
        for (char& b : shown)
            b = b == 0 ? '.' : b;
        return shown;
    };

    CCodedContent content(c.extents, {&kRepeat, kUnit}, c.size, read);
    ASSERT_TRUE(content.Ready());
    std::string whole(c.size, '\0');
    uint64_t damaged = 0;
    whole.resize(content.ReadAt(0, reinterpret_cast<uint8_t*>(whole.data()), whole.size(), damaged));
    EXPECT_EQ(text(whole), c.content);
    EXPECT_EQ(damaged, c.damaged);

    // Every slice, read backwards and forwards, is the same part of the whole.
    for (uint64_t from = c.size; from-- > 0;) {
        for (size_t length : {size_t(1), size_t(5), size_t(kUnit + 3)}) {
            std::string part(length, '\0');
            uint64_t ignored = 0;
            part.resize(content.ReadAt(from, reinterpret_cast<uint8_t*>(part.data()), length, ignored));
            EXPECT_EQ(text(part), c.content.substr(std::min<uint64_t>(from, c.content.size()), length))
                << "from " << from;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodedContentTest,
    ::testing::Values(
        CodedCase{"stored", {At(0, 8)}, 8, {}, "abcdefgh", 0},
        CodedCase{"sparse", {Hole(8)}, 8, {}, "........", 0},
        CodedCase{"coded", {At(10, 3), Hole(5)}, 8, {}, "klmklmkl", 0},
        // Units one after another, the last cut at the size; a unit split over two extents.
        CodedCase{"mixed_units", {At(0, 5), At(30, 3), Hole(8), At(20, 2), Hole(6)}, 21, {},
                  "abcdeefg........uvuvu", 0},
        // The extents end before the last unit does: the rest is holes.
        CodedCase{"short_extents", {At(0, 8), At(20, 2)}, 12, {}, "abcdefghuvuv", 0},
        // Unreadable bytes of a stored unit: zeros, counted one by one.
        CodedCase{"stored_unreadable", {At(0, 8)}, 8, {2, 3}, "ab..efgh", 2},
        // Coded data with a byte that cannot be read decodes to anything: the whole unit.
        CodedCase{"coded_unreadable", {At(10, 3), Hole(5), At(0, 8)}, 16, {11}, "k.mk.mk.abcdefgh", 8},
        CodedCase{"coded_data_breaks", {At(40, 3), Hole(5), At(0, 8)}, 16, {}, "!pq.....abcdefgh", 5},
        // Stored bytes after a hole: no coding writes that; the unit is zeros, all damaged.
        CodedCase{"stored_after_a_hole", {Hole(4), At(0, 4), At(8, 8)}, 16, {}, "........ijklmnop", 8},
        // Stored bytes past the device's end: the content ends before that unit.
        CodedCase{"past_the_device", {At(0, 8), At(60, 8)}, 16, {}, "abcdefgh", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodedContent, UnitsLargerThanTheLimitAreNotRead)
{
    const std::vector<ByteExtent> extents{Hole(2 * MAX_CODED_UNIT_BYTES)};
    CCodedContent content(extents, {&kRepeat, 2 * MAX_CODED_UNIT_BYTES}, 100, nullptr);
    EXPECT_FALSE(content.Ready());
    uint8_t byte = 0;
    uint64_t damaged = 0;
    EXPECT_EQ(content.ReadAt(0, &byte, 1, damaged), 0u);
}

} // namespace
