// Byte buffers whose start is aligned to a page (4096 bytes), as raw volumes and drives
// on Windows want their read buffers (a multiple of the sector size); harmless elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

inline constexpr size_t BUFFER_ALIGNMENT = 4096;

template <class T>
struct CAlignedAllocator {
    using value_type = T;

    CAlignedAllocator() = default;
    template <class U>
    CAlignedAllocator(const CAlignedAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        return static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t{BUFFER_ALIGNMENT}));
    }
    void deallocate(T* p, size_t) noexcept { ::operator delete(p, std::align_val_t{BUFFER_ALIGNMENT}); }

    template <class U>
    bool operator==(const CAlignedAllocator<U>&) const noexcept
    {
        return true;
    }
};

using AlignedBytes = std::vector<uint8_t, CAlignedAllocator<uint8_t>>;
