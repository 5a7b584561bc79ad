/*
 * A slot moves through states 0, 1 and 2 when a name is published and back through 1 to 0 when it
 * is withdrawn, so two writers cannot claim the same one.
 */
#include "platform/PendingFiles.h"

#include <cstring>

PendingFile g_pendingFiles[PENDING_FILE_SLOTS];

int PublishPendingFile(intptr_t folder, const std::string& name)
{
    // The terminating zero needs room too: 1023 bytes fit, 1024 do not.
    if (name.size() >= sizeof g_pendingFiles[0].name)
        return -1;
    for (int i = 0; i < PENDING_FILE_SLOTS; ++i) {
        int expected = 0;
        if (!g_pendingFiles[i].state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            continue;
        g_pendingFiles[i].folder = folder;
        std::memcpy(g_pendingFiles[i].name, name.c_str(), name.size() + 1);
        g_pendingFiles[i].state.store(2, std::memory_order_release);
        return i;
    }
    return -1;
}

void WithdrawPendingFile(int slot) noexcept
{
    if (slot < 0 || slot >= PENDING_FILE_SLOTS)
        return;
    g_pendingFiles[slot].state.store(1, std::memory_order_release);
    g_pendingFiles[slot].folder = -1;
    g_pendingFiles[slot].state.store(0, std::memory_order_release);
}
