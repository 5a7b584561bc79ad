// Read-ahead between a device and the driver that scans it.
//
// A raw sweep asks for one 512-byte unit at a time; a system call per sector makes a
// scan crawl. This layer reads large aligned blocks and serves small reads from them.
// It never changes a result: every read delivers the same bytes as the device would,
// and a read fails exactly when the same read on the device fails (a block that cannot
// be read whole is never guessed at: the requested range is then read directly).
// Memory is bounded by block size x block count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/Device.h"

class CReadAheadDevice : public CDevice {
public:
    static constexpr size_t DEFAULT_BLOCK_BYTES = 1 << 20;
    static constexpr size_t DEFAULT_BLOCK_COUNT = 4;

    explicit CReadAheadDevice(DevicePtr inner, size_t blockBytes = DEFAULT_BLOCK_BYTES,
                              size_t blockCount = DEFAULT_BLOCK_COUNT);

    bool ReadAt(uint64_t offset, void* buffer, size_t bytes) override;
    uint64_t Size() const override { return m_pInner->Size(); }
    uint32_t SectorSize() const override { return m_pInner->SectorSize(); }
    const std::string& Path() const override { return m_pInner->Path(); }

    // Forgets every cached block (for example after the medium may have changed).
    void Invalidate();

    const DevicePtr& Inner() const { return m_pInner; }

private:
    struct Block {
        uint64_t index = 0;
        uint64_t lastUse = 0;
        size_t bytes = 0;   // valid bytes; the device's last block may be short
        bool valid = false;
        std::vector<uint8_t> data;
    };

    // The cached block with this index, loading it into the least recently used slot.
    // Null when the block cannot be read whole. Called with m_lock held.
    Block* GetBlock(uint64_t index);
    bool KnownBad(uint64_t index) const;
    void RememberBad(uint64_t index);

    DevicePtr m_pInner;
    size_t m_nBlockBytes;
    std::mutex m_lock;
    std::vector<Block> m_blocks;
    std::deque<uint64_t> m_badBlocks;   // recent blocks that failed whole; bounded
    uint64_t m_nUseClock = 0;
};

// Opens a device or image read-only for scanning: OpenDeviceReadOnly with read-ahead.
DevicePtr OpenDeviceForScan(const std::filesystem::path& path, std::string* error = nullptr);
