// The files being written that a sudden end of the process removes: a few fixed slots
// that a signal handler can read without locks or allocation. A slot is filled while it
// is claimed (state 1) and published with state 2; the handler only reads published
// slots. A file that finds no free slot is written all the same (only the clean-up at a
// sudden end misses it). Used by the output folders of each system.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct PendingFile {
    std::atomic<int> state{0};   // 0 free, 1 being filled or emptied, 2 published
    intptr_t folder = -1;        // a folder descriptor where names are relative to one
    char name[1024] = {};        // the name in the folder, or the whole path
};

inline constexpr int PENDING_FILE_SLOTS = 8;

static_assert(std::atomic<int>::is_always_lock_free, "the slots are read by a signal handler");

// The slot it went into, or -1 when the name is too long or every slot is taken.
int PublishPendingFile(intptr_t folder, const std::string& name);
void WithdrawPendingFile(int slot) noexcept;

// Calls remove(folder, name) for every published slot. Lock-free and allocation-free.
template <class Remove>
void ForEachPendingFile(Remove remove) noexcept;

extern PendingFile g_pendingFiles[PENDING_FILE_SLOTS];

template <class Remove>
void ForEachPendingFile(Remove remove) noexcept
{
    for (PendingFile& slot : g_pendingFiles)
        if (slot.state.load(std::memory_order_acquire) == 2)
            remove(slot.folder, slot.name);
}
