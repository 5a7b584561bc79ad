// A storage target opened for reading only: a block device or a disk image file.
// Nothing in the program can write through this interface; that is the point of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class CUnreadableAreas;

class CDevice {
public:
    virtual ~CDevice() = default;

    // Reads exactly `bytes` bytes at byte `offset`. False when the read fails or comes up
    // short (for example past the end of the device); the buffer content is then undefined.
    virtual bool ReadAt(uint64_t offset, void* buffer, size_t bytes) = 0;

    // Reads like ReadAt, except that the sectors that cannot be read come back as zeros
    // (see SalvageRead); `unreadable` says how many bytes of the range those are. False
    // only when the range lies past the end or the device went away.
    virtual bool ReadSalvaging(uint64_t offset, void* buffer, size_t bytes, uint64_t& unreadable);

    // The unreadable areas this device has met so far; null when it keeps none (each
    // salvaging read then finds its own).
    virtual const CUnreadableAreas* Unreadable() const { return nullptr; }

    // The bytes [offset, offset + bytes) in place, without a copy, or null when the device
    // cannot show them so; the caller then reads them with ReadAt, which gives the same
    // bytes or the same failure. A view stays valid until the next View call. One reader
    // at a time may use views (the sweep); every other reader uses ReadAt.
    virtual const uint8_t* View(uint64_t offset, size_t bytes)
    {
        (void)offset;
        (void)bytes;
        return nullptr;
    }

    // False once the device has gone away (a card pulled out of its reader, a stick
    // unplugged): no read can succeed again. Devices notice it when a read fails, so
    // asking costs nothing.
    virtual bool Present() const { return true; }

    // Size of the device in bytes.
    virtual uint64_t Size() const = 0;

    // Logical sector size in bytes (512 for image files).
    virtual uint32_t SectorSize() const = 0;

    // The path the device was opened from ("/dev/sdb", "/home/me/card.img"); empty for
    // devices that live in memory.
    virtual const std::string& Path() const = 0;
};

using DevicePtr = std::shared_ptr<CDevice>;

// Opens a block device or a regular file read-only (O_RDONLY, never anything else).
// On failure returns null and puts a one-line reason into *error when it is given
// ("permission denied: raw devices need root or the disk group", "no such file", ...)
// and the system's error number into *errorNumber.
DevicePtr OpenDeviceReadOnly(const std::filesystem::path& path, std::string* error = nullptr,
                             int* errorNumber = nullptr);

// The device over a descriptor that was opened elsewhere (handed over by udisks2); takes
// the descriptor, also on failure. Refuses one that was opened for writing. `path` names
// the device.
DevicePtr OpenDeviceFromDescriptor(int fd, const std::string& path, std::string* error = nullptr);
