#include "platform/ReadAheadDevice.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Enough to let a failing region be passed without retrying each of its blocks whole.
constexpr size_t MAX_REMEMBERED_BAD_BLOCKS = 64;
} // namespace

CReadAheadDevice::CReadAheadDevice(DevicePtr inner, size_t blockBytes, size_t blockCount)
    : m_pInner(std::move(inner))
    , m_nBlockBytes(std::max<size_t>(blockBytes, 4096))
    , m_blocks(std::max<size_t>(blockCount, 2))   // a read may straddle two blocks
{
}

bool CReadAheadDevice::KnownBad(uint64_t index) const
{
    return std::find(m_badBlocks.begin(), m_badBlocks.end(), index) != m_badBlocks.end();
}

void CReadAheadDevice::RememberBad(uint64_t index)
{
    if (m_badBlocks.size() >= MAX_REMEMBERED_BAD_BLOCKS)
        m_badBlocks.pop_front();
    m_badBlocks.push_back(index);
}

CReadAheadDevice::Block* CReadAheadDevice::GetBlock(uint64_t index)
{
    for (Block& block : m_blocks) {
        if (block.valid && block.index == index) {
            block.lastUse = ++m_nUseClock;
            return &block;
        }
    }
    if (KnownBad(index))
        return nullptr;

    Block* slot = &m_blocks.front();
    for (Block& block : m_blocks) {
        if (!block.valid) {
            slot = &block;
            break;
        }
        if (block.lastUse < slot->lastUse)
            slot = &block;
    }
    slot->valid = false;
    if (slot->data.size() != m_nBlockBytes) {
        try {
            slot->data.resize(m_nBlockBytes);
        } catch (const std::bad_alloc&) {
            slot->data.clear();
            return nullptr;
        }
    }
    const uint64_t start = index * m_nBlockBytes;
    const uint64_t size = m_pInner->Size();
    if (start >= size)
        return nullptr;
    const size_t bytes = static_cast<size_t>(std::min<uint64_t>(m_nBlockBytes, size - start));
    if (!m_pInner->ReadAt(start, slot->data.data(), bytes)) {
        RememberBad(index);
        return nullptr;
    }
    slot->index = index;
    slot->bytes = bytes;
    slot->valid = true;
    slot->lastUse = ++m_nUseClock;
    return slot;
}

bool CReadAheadDevice::ReadAt(uint64_t offset, void* buffer, size_t bytes)
{
    const uint64_t size = m_pInner->Size();
    // Large reads, empty reads and reads that reach past the end go straight to the
    // device, which answers them as it always would.
    if (bytes == 0 || bytes > m_nBlockBytes || offset > size || bytes > size - offset)
        return m_pInner->ReadAt(offset, buffer, bytes);

    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto* out = static_cast<uint8_t*>(buffer);
        uint64_t position = offset;
        size_t remaining = bytes;
        bool served = true;
        while (remaining > 0) {
            const uint64_t index = position / m_nBlockBytes;
            Block* block = GetBlock(index);
            const size_t within = static_cast<size_t>(position - index * m_nBlockBytes);
            if (!block || within >= block->bytes) {
                served = false;
                break;
            }
            const size_t n = std::min(remaining, block->bytes - within);
            std::memcpy(out, block->data.data() + within, n);
            out += n;
            position += n;
            remaining -= n;
        }
        if (served)
            return true;
    }
    // A block around the range cannot be read whole: ask the device for exactly the
    // range, so the result is the one the device gives without read-ahead.
    return m_pInner->ReadAt(offset, buffer, bytes);
}

void CReadAheadDevice::Invalidate()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (Block& block : m_blocks)
        block.valid = false;
    m_badBlocks.clear();
}

DevicePtr OpenDeviceForScan(const std::filesystem::path& path, std::string* error)
{
    DevicePtr device = OpenDeviceReadOnly(path, error);
    if (!device)
        return nullptr;
    return std::make_shared<CReadAheadDevice>(std::move(device));
}
