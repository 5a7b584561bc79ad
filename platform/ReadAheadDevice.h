// Read-ahead between a device and the driver that scans it.
//
// A raw sweep asks for one 512-byte unit at a time; a system call per sector makes a
// scan crawl. This layer reads large aligned blocks and serves small reads from them.
// While a reader moves forward block by block, a background thread reads the next
// blocks, so the device's (or the page cache's) copy runs beside the sweep's own work
// instead of before it.
//
// It never changes a result: every read delivers the same bytes as the device would,
// and a read fails exactly when the same read on the device fails.
// Memory is bounded by block size x block count.
//
// On a failing medium it is also where the unreadable areas are found and kept: a block
// that cannot be read whole is salvaged (SalvageRead): its readable sectors are kept,
// the others are zeros in the block and marked in the unreadable areas. A plain read
// that touches a marked area fails at once, without asking the device again; a
// salvaging read gets the zeros and their count. A stretch of failures that grows past
// 32 MiB makes it ask a few sectors spread over the rest of the device: when none of
// them reads either, the device has stopped answering (a card pulled out that still
// answers with I/O errors) and counts as gone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/AlignedBuffer.h"
#include "platform/Device.h"
#include "platform/DeviceAccess.h"
#include "platform/UnreadableAreas.h"

class CReadAheadDevice : public CDevice {
public:
    static constexpr size_t DEFAULT_BLOCK_BYTES = 1 << 20;
    static constexpr size_t DEFAULT_BLOCK_COUNT = 6;

    // Up to blockCount - 2 blocks are read ahead of a sequential reader: one slot holds
    // the block being read, one more serves a read that straddles two blocks or comes
    // from another reader. With two blocks nothing is read ahead.
    explicit CReadAheadDevice(DevicePtr inner, size_t blockBytes = DEFAULT_BLOCK_BYTES,
                              size_t blockCount = DEFAULT_BLOCK_COUNT);
    ~CReadAheadDevice() override;

    CReadAheadDevice(const CReadAheadDevice&) = delete;
    CReadAheadDevice& operator=(const CReadAheadDevice&) = delete;

    bool ReadAt(uint64_t offset, void* buffer, size_t bytes) override;
    bool ReadSalvaging(uint64_t offset, void* buffer, size_t bytes, uint64_t& unreadable) override;
    const CUnreadableAreas* Unreadable() const override { return &m_unreadable; }
    // A range inside one block, in place: the block stays put (pinned) until the next
    // View or Invalidate, so a sweep reads its units without a copy or a lock each.
    // View and Invalidate belong to that one reader's thread.
    const uint8_t* View(uint64_t offset, size_t bytes) override;
    bool Present() const override
    {
        return m_pInner->Present() && !m_bStoppedAnswering.load(std::memory_order_relaxed);
    }
    uint64_t Size() const override { return m_pInner->Size(); }
    uint32_t SectorSize() const override { return m_pInner->SectorSize(); }
    const std::string& Path() const override { return m_pInner->Path(); }

    // The device is there but has stopped answering: every read fails from some point on.
    bool StoppedAnswering() const { return m_bStoppedAnswering.load(std::memory_order_relaxed); }

    // Forgets every cached block (for example after the medium may have changed). The
    // unreadable areas stay: a sector that failed is not asked again.
    void Invalidate();

    const DevicePtr& Inner() const { return m_pInner; }

private:
    enum class BlockState { Empty, Loading, Ready };
    enum class LoadResult { Loaded, Failed, Overtaken };

    struct Block {
        uint64_t index = 0;
        uint64_t lastUse = 0;
        uint64_t generation = 0;   // the Invalidate count when the load began
        size_t bytes = 0;          // valid bytes; the device's last block may be short
        bool holes = false;        // some of its sectors are unreadable (zeros here)
        BlockState state = BlockState::Empty;
        AlignedBytes data;         // page-aligned, as raw devices on Windows read into
    };

    // All private members below are called with the lock held.

    // The ready block with this index, loading it (or waiting for the background load)
    // when needed. Null when the block cannot be read whole.
    Block* GetBlock(std::unique_lock<std::mutex>& lock, uint64_t index);
    Block* FindBlock(uint64_t index);
    // The slot to load into: never one being loaded or the reader's current block.
    // Null when there is none.
    Block* ChooseSlot();
    // Reads block `index` into `slot`, without the lock during the read. Overtaken when
    // Invalidate came in meanwhile: the bytes read may be stale and are dropped.
    LoadResult Load(std::unique_lock<std::mutex>& lock, Block* slot, uint64_t index);
    // Copies a range of at most one block size from the blocks; false when a block
    // around it cannot be had.
    bool CopyFromBlocks(std::unique_lock<std::mutex>& lock, uint64_t offset, uint8_t* out, size_t bytes);
    // After a salvaged read that ended at `end`: asks the rest of the device whether it
    // still answers once the stretch of failures before `end` has grown long.
    void CheckStillAnswering(uint64_t end);
    bool KnownBad(uint64_t index) const;
    void RememberBad(uint64_t index);
    // A reader starts a read in block `index`: one step forward asks for the blocks after it.
    void NoteReaderAt(uint64_t index);
    // Queues the blocks after `index` for the background thread.
    void ReadAheadAfter(uint64_t index);
    // Takes the next useful request and loads it; false when there was none to load.
    bool LoadNextRequest(std::unique_lock<std::mutex>& lock);
    void BackgroundLoop();

    DevicePtr m_pInner;
    size_t m_nBlockBytes;
    size_t m_nAheadBlocks;
    std::mutex m_lock;
    std::condition_variable m_changed;   // a load finished, a request came, or the end
    std::vector<Block> m_blocks;
    std::deque<uint64_t> m_badBlocks;   // recent blocks lost with the device; bounded
    CUnreadableAreas m_unreadable;
    std::atomic<bool> m_bStoppedAnswering{false};
    std::atomic<uint64_t> m_nProbeAtStretch;   // the stretch length that asks next
    std::deque<uint64_t> m_requests;    // blocks for the background thread, in order
    uint64_t m_nUseClock = 0;
    uint64_t m_nGeneration = 0;
    uint64_t m_nLastIndex = UINT64_MAX;   // the block the last read began in
    // The viewing reader's pinned block. Written under the lock by that reader only, so
    // it reads them without the lock.
    Block* m_pViewBlock = nullptr;
    uint64_t m_nViewStart = 0;
    size_t m_nViewBytes = 0;
    bool m_bClosing = false;
    std::thread m_background;   // started on the first sequential step
};

// Opens a device or image read-only for scanning, with read-ahead: directly when this
// process may read it, else through udisks2 (OpenDeviceWithRights).
DevicePtr OpenDeviceForScan(const std::filesystem::path& path, std::string* error = nullptr,
                            DeviceOpenFailure* failure = nullptr);
