#include "platform/ReadAheadDevice.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/SectorSalvage.h"

namespace {
constexpr size_t MAX_REMEMBERED_BAD_BLOCKS = 64;
// A stretch of failures this long makes the reader ask whether the device still answers,
// and again each time the stretch has doubled.
constexpr uint64_t FIRST_ANSWER_PROBE_STRETCH = 32ull << 20;
constexpr int ANSWER_PROBES = 8;
constexpr uint64_t NO_BLOCK = UINT64_MAX;
} // namespace

CReadAheadDevice::CReadAheadDevice(DevicePtr inner, size_t blockBytes, size_t blockCount)
    : m_pInner(std::move(inner))
    , m_nBlockBytes(std::max<size_t>(blockBytes, 4096))
    , m_nAheadBlocks(std::max<size_t>(blockCount, 2) - 2)
    , m_blocks(std::max<size_t>(blockCount, 2))   // a read may straddle two blocks
    , m_nProbeAtStretch(FIRST_ANSWER_PROBE_STRETCH)
{
}

CReadAheadDevice::~CReadAheadDevice()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bClosing = true;
    }
    m_changed.notify_all();
    if (m_background.joinable())
        m_background.join();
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

CReadAheadDevice::Block* CReadAheadDevice::FindBlock(uint64_t index)
{
    for (Block& block : m_blocks)
        if (block.state != BlockState::Empty && block.index == index && block.generation == m_nGeneration)
            return &block;
    return nullptr;
}

CReadAheadDevice::Block* CReadAheadDevice::ChooseSlot()
{
    // The reader's block is never given up, and blocks read ahead for it only when
    // nothing else is left: least recent use alone would evict a block read ahead long
    // ago before the block the reader just finished with.
    auto readAhead = [this](const Block& block) {
        return m_nLastIndex != NO_BLOCK && block.index > m_nLastIndex && block.index - m_nLastIndex <= m_nAheadBlocks;
    };
    Block* slot = nullptr;
    bool slotAhead = false;
    for (Block& block : m_blocks) {
        if (block.state == BlockState::Loading)
            continue;
        if (block.state == BlockState::Empty)
            return &block;
        if (block.index == m_nLastIndex || &block == m_pViewBlock)
            continue;
        const bool ahead = readAhead(block);
        if (!slot || (slotAhead && !ahead) || (ahead == slotAhead && block.lastUse < slot->lastUse)) {
            slot = &block;
            slotAhead = ahead;
        }
    }
    return slot;
}

CReadAheadDevice::LoadResult CReadAheadDevice::Load(std::unique_lock<std::mutex>& lock, Block* slot,
                                                    uint64_t index)
{
    const uint64_t start = index * m_nBlockBytes;
    const uint64_t size = m_pInner->Size();
    if (start >= size)
        return LoadResult::Failed;
    const size_t bytes = static_cast<size_t>(std::min<uint64_t>(m_nBlockBytes, size - start));
    const uint64_t generation = m_nGeneration;
    slot->state = BlockState::Loading;
    slot->index = index;
    slot->generation = generation;

    // Nobody else touches a loading slot, so its buffer is filled without the lock.
    lock.unlock();
    bool allocated = true;
    bool read = false;
    bool holes = false;
    try {
        slot->data.resize(m_nBlockBytes);
        // Read whole when it can be; else its readable sectors are kept, and the others
        // become zeros, marked unreadable.
        const SalvageResult result = SalvageRead(*m_pInner, m_unreadable, start, slot->data.data(), bytes);
        holes = result.unreadable != 0;
        if (holes && !result.deviceGone)
            CheckStillAnswering(start + bytes);
        read = !result.deviceGone && Present();
    } catch (const std::bad_alloc&) {
        slot->data.clear();
        allocated = false;
    }
    lock.lock();
    m_changed.notify_all();

    if (generation != m_nGeneration) {
        slot->state = BlockState::Empty;
        return LoadResult::Overtaken;
    }
    if (!read) {
        slot->state = BlockState::Empty;
        // Out of memory says nothing about the medium: only a lost device is remembered.
        if (allocated)
            RememberBad(index);
        return LoadResult::Failed;
    }
    slot->state = BlockState::Ready;
    slot->bytes = bytes;
    slot->holes = holes;
    slot->lastUse = ++m_nUseClock;
    return LoadResult::Loaded;
}

CReadAheadDevice::Block* CReadAheadDevice::GetBlock(std::unique_lock<std::mutex>& lock, uint64_t index)
{
    for (;;) {
        if (Block* block = FindBlock(index)) {
            if (block->state == BlockState::Ready) {
                block->lastUse = ++m_nUseClock;
                return block;
            }
            // The background thread is reading it. Rather than sit idle, read a block
            // further ahead meanwhile: both cores then share the copying.
            if (!LoadNextRequest(lock))
                m_changed.wait(lock);
            continue;
        }
        if (KnownBad(index))
            return nullptr;
        Block* slot = ChooseSlot();
        if (!slot) {
            // Every slot is being loaded, or held by the readers: wait for a load to end.
            // When none is under way nothing will change, and the caller reads directly.
            const bool loading = std::any_of(m_blocks.begin(), m_blocks.end(),
                                             [](const Block& b) { return b.state == BlockState::Loading; });
            if (!loading)
                return nullptr;
            m_changed.wait(lock);
            continue;
        }
        switch (Load(lock, slot, index)) {
        case LoadResult::Loaded: return slot;
        case LoadResult::Failed: return nullptr;
        case LoadResult::Overtaken: break;   // Invalidate came in between: read it again
        }
    }
}

void CReadAheadDevice::NoteReaderAt(uint64_t index)
{
    if (index == m_nLastIndex)
        return;
    const bool forward = m_nLastIndex != NO_BLOCK && index == m_nLastIndex + 1;
    m_nLastIndex = index;
    if (forward && m_nAheadBlocks > 0)
        ReadAheadAfter(index);
}

void CReadAheadDevice::ReadAheadAfter(uint64_t index)
{
    const uint64_t size = m_pInner->Size();
    // Requests the reader has caught up with are of no use any more.
    while (!m_requests.empty() && m_requests.front() <= index)
        m_requests.pop_front();
    for (uint64_t next = index + 1; next <= index + m_nAheadBlocks; ++next) {
        if (next > (size - 1) / m_nBlockBytes)
            break;
        if (FindBlock(next) || KnownBad(next) ||
            std::find(m_requests.begin(), m_requests.end(), next) != m_requests.end())
            continue;
        m_requests.push_back(next);
    }
    if (m_requests.empty())
        return;
    if (!m_background.joinable()) {
        try {
            m_background = std::thread(&CReadAheadDevice::BackgroundLoop, this);
        } catch (const std::system_error&) {
            // No thread to be had: the readers go on reading each block themselves.
            m_nAheadBlocks = 0;
            m_requests.clear();
            return;
        }
    }
    m_changed.notify_all();
}

bool CReadAheadDevice::LoadNextRequest(std::unique_lock<std::mutex>& lock)
{
    while (!m_requests.empty()) {
        const uint64_t index = m_requests.front();
        m_requests.pop_front();
        // Passed by the reader meanwhile, already there, or known not to read whole.
        if ((m_nLastIndex != NO_BLOCK && index <= m_nLastIndex) || FindBlock(index) || KnownBad(index))
            continue;
        Block* slot = ChooseSlot();
        if (!slot)
            return false;
        Load(lock, slot, index);
        return true;
    }
    return false;
}

void CReadAheadDevice::BackgroundLoop()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_bClosing || !m_requests.empty(); });
        if (m_bClosing)
            return;
        LoadNextRequest(lock);
    }
}

bool CReadAheadDevice::CopyFromBlocks(std::unique_lock<std::mutex>& lock, uint64_t offset, uint8_t* out,
                                      size_t bytes)
{
    NoteReaderAt(offset / m_nBlockBytes);
    uint64_t position = offset;
    size_t remaining = bytes;
    while (remaining > 0) {
        const uint64_t index = position / m_nBlockBytes;
        Block* block = GetBlock(lock, index);
        const size_t within = static_cast<size_t>(position - index * m_nBlockBytes);
        if (!block || within >= block->bytes)
            return false;
        const size_t n = std::min(remaining, block->bytes - within);
        std::memcpy(out, block->data.data() + within, n);
        out += n;
        position += n;
        remaining -= n;
    }
    return true;
}

bool CReadAheadDevice::ReadAt(uint64_t offset, void* buffer, size_t bytes)
{
    const uint64_t size = m_pInner->Size();
    // Large reads, empty reads and reads that reach past the end go straight to the
    // device, which answers them as it always would.
    if (bytes == 0 || offset > size || bytes > size - offset)
        return m_pInner->ReadAt(offset, buffer, bytes);
    // A sector known to fail is not asked again.
    if (m_unreadable.Overlaps(offset, offset + bytes))
        return false;
    if (bytes > m_nBlockBytes)
        return m_pInner->ReadAt(offset, buffer, bytes);
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (CopyFromBlocks(lock, offset, static_cast<uint8_t*>(buffer), bytes))
            return !m_unreadable.Overlaps(offset, offset + bytes);   // the blocks may have met one just now
    }
    // No block around the range can be had (the device went away, or every slot is busy):
    // the device answers for exactly the range.
    return m_pInner->ReadAt(offset, buffer, bytes);
}

bool CReadAheadDevice::ReadSalvaging(uint64_t offset, void* buffer, size_t bytes, uint64_t& unreadable)
{
    unreadable = 0;
    const uint64_t size = m_pInner->Size();
    if (offset > size || bytes > size - offset)
        return false;
    if (bytes == 0)
        return true;
    auto* out = static_cast<uint8_t*>(buffer);
    if (bytes <= m_nBlockBytes) {
        std::unique_lock<std::mutex> lock(m_lock);
        if (CopyFromBlocks(lock, offset, out, bytes)) {
            unreadable = m_unreadable.CountIn(offset, offset + bytes);
            return true;
        }
    }
    const SalvageResult result = SalvageRead(*m_pInner, m_unreadable, offset, out, bytes);
    if (!result.deviceGone && result.unreadable != 0)
        CheckStillAnswering(offset + bytes);
    unreadable = result.unreadable;
    return !result.deviceGone && Present();
}

void CReadAheadDevice::CheckStillAnswering(uint64_t end)
{
    const ByteRange stretch = m_unreadable.AreaEndingAt(end);
    if (stretch.Length() < m_nProbeAtStretch.load())
        return;
    m_nProbeAtStretch.store(stretch.Length() * 2);
    const uint64_t size = m_pInner->Size();
    const uint64_t sector = std::max<uint32_t>(m_pInner->SectorSize(), 1);
    end = stretch.end;
    const uint64_t sectorsLeft = end < size ? (size - end) / sector : 0;
    if (sectorsLeft < ANSWER_PROBES)
        return;   // the device ends about here: nothing left to ask
    std::vector<uint8_t> probe(sector);
    for (int i = 0; i < ANSWER_PROBES; ++i) {
        const uint64_t at = end + (sectorsLeft * (2 * i + 1) / (2 * ANSWER_PROBES)) * sector;
        if (m_pInner->ReadAt(at, probe.data(), probe.size()))
            return;   // it still answers: a large bad area, not a device that has gone
    }
    m_bStoppedAnswering = true;
}

const uint8_t* CReadAheadDevice::View(uint64_t offset, size_t bytes)
{
    if (m_pViewBlock && offset >= m_nViewStart && offset - m_nViewStart <= m_nViewBytes &&
        bytes <= m_nViewBytes - (offset - m_nViewStart)) {
        if (m_pViewBlock->holes && m_unreadable.Overlaps(offset, offset + bytes))
            return nullptr;
        return m_pViewBlock->data.data() + (offset - m_nViewStart);
    }

    const uint64_t size = m_pInner->Size();
    if (bytes == 0 || bytes > m_nBlockBytes || offset > size || bytes > size - offset)
        return nullptr;
    if (m_unreadable.Overlaps(offset, offset + bytes))
        return nullptr;   // ReadAt fails it, as the device did
    const uint64_t index = offset / m_nBlockBytes;
    if ((offset + bytes - 1) / m_nBlockBytes != index)
        return nullptr;   // straddles two blocks: the caller copies it with ReadAt

    std::unique_lock<std::mutex> lock(m_lock);
    m_pViewBlock = nullptr;
    NoteReaderAt(index);
    Block* block = GetBlock(lock, index);
    const uint64_t start = index * m_nBlockBytes;
    if (!block || offset + bytes > start + block->bytes || m_unreadable.Overlaps(offset, offset + bytes))
        return nullptr;
    m_pViewBlock = block;
    m_nViewStart = start;
    m_nViewBytes = block->bytes;
    return block->data.data() + (offset - start);
}

void CReadAheadDevice::Invalidate()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pViewBlock = nullptr;
    // A load in progress finishes into nothing: its generation is no longer current.
    ++m_nGeneration;
    for (Block& block : m_blocks)
        if (block.state == BlockState::Ready)
            block.state = BlockState::Empty;
    m_badBlocks.clear();
    m_requests.clear();
    m_nLastIndex = NO_BLOCK;
}

DevicePtr OpenDeviceForScan(const std::filesystem::path& path, std::string* error, DeviceOpenFailure* failure)
{
    DevicePtr device = OpenDeviceWithRights(path, error, failure);
    if (!device)
        return nullptr;
    return std::make_shared<CReadAheadDevice>(std::move(device));
}
