// udisks2, the desktop's storage service on the system D-Bus, reached through sd-bus:
// the inventory of drives and block devices, opening a device read-only for a user who
// may not open it directly (udisks2 asks polkit, whose agent asks for the administrator
// password), and the signals of devices that come, go or change.
#pragma once

#include <string>

#include "platform/StorageInventory.h"

class CUDisks2Backend final : public IStorageBackend {
public:
    const char* Name() const override { return "udisks2"; }
    // False (quietly) when there is no system bus or no udisks2 on it.
    bool Inventory(StorageInventory& out, std::string* error = nullptr) override;
    bool OpensForUser() const override { return true; }
};

// How a request to udisks2 ended.
enum class UDisks2Outcome {
    Done,
    Unavailable,     // no system bus, no udisks2, or it does not know the device
    NotAuthorized,   // polkit said no, or there was no one to ask for the password
    Dismissed,       // the password prompt was dismissed
    Busy,            // the device is mounted or held exclusively
    Failed,          // anything else
};

// Opens the block device at devicePath read-only through udisks2's OpenForBackup (the
// password may be asked; the call waits for the answer). Returns the descriptor, or -1
// with the outcome and a one-line reason.
int UDisks2OpenForBackup(const std::string& devicePath, UDisks2Outcome& outcome, std::string& reason);

// Tells when udisks2's devices change: objects added or removed, their block, file
// system, drive or loop properties changed, or udisks2 itself came or went. Reads its own
// connection; poll Fd() for reading and call TakeChanges when it is readable.
class CUDisks2Watch {
public:
    CUDisks2Watch() = default;
    ~CUDisks2Watch();
    CUDisks2Watch(const CUDisks2Watch&) = delete;
    CUDisks2Watch& operator=(const CUDisks2Watch&) = delete;

    // Connects to the system bus and subscribes. False when there is no system bus.
    bool Start(std::string* error = nullptr);
    // The descriptor to watch, or -1 when not started (or the connection was lost).
    int Fd() const;
    // Handles what arrived; true when something changed since the last call (a lost
    // connection counts: the lists may have to come from elsewhere now).
    bool TakeChanges();

private:
    void Stop();

    struct sd_bus* m_pBus = nullptr;
    bool m_bChanged = false;
};
