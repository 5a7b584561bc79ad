// The Windows device: a raw volume (\\.\E:), a physical drive (\\.\PhysicalDrive1) or a
// disk image file, opened read-only with CreateFileW and read with ReadFile at offsets
// carried in an OVERLAPPED record (no shared file position).
//
// Raw volumes and drives accept only reads whose offset, length and buffer are
// multiples of the sector size. The read-ahead's blocks are aligned already; any other
// read of such a device goes through an aligned buffer that covers it
// (ReadSectorAligned).
#include "platform/SystemDevice.h"

#include <algorithm>

#include <windows.h>
#include <winioctl.h>

#include "platform/PathText.h"
#include "platform/SectorAlignedRead.h"
#include "platform/SystemError.h"

#ifndef ERROR_NO_SUCH_DEVICE
#define ERROR_NO_SUCH_DEVICE 433L
#endif

namespace {

// The largest piece one ReadFile is asked for (its length is 32-bit).
constexpr DWORD MAX_READ_BYTES = 1u << 30;

// The errors with which reads fail once a card or stick has gone away for good, as
// opposed to one unreadable sector. ("Not ready" is not among them: a reader says it
// when its card is out, but some stacks say it of a plain I/O error too, Wine for
// every EIO; the device is asked then.)
bool IsGoneError(DWORD error)
{
    switch (error) {
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_MEDIA_CHANGED:
    case ERROR_FILE_INVALID:
    case ERROR_NO_SUCH_DEVICE:
    case ERROR_DEVICE_REMOVED:
        return true;
    default:
        return false;
    }
}

class CWin32Device final : public CSystemDevice {
public:
    CWin32Device(HANDLE handle, bool raw, uint64_t size, uint32_t sectorSize, std::string path)
        : CSystemDevice(size, sectorSize, std::move(path)), m_hDevice(handle), m_bRaw(raw)
    {
    }
    ~CWin32Device() override { CloseHandle(m_hDevice); }
    CWin32Device(const CWin32Device&) = delete;
    CWin32Device& operator=(const CWin32Device&) = delete;

    bool ReadAt(uint64_t offset, void* buffer, size_t bytes) override
    {
        if (!m_bRaw)
            return bytes == 0 || ReadDirect(offset, static_cast<uint8_t*>(buffer), bytes);
        return ReadSectorAligned(offset, buffer, bytes, m_nSectorSize, m_nSize,
                                 [this](uint64_t at, uint8_t* into, size_t count) { return ReadDirect(at, into, count); });
    }

private:
    bool ReadDirect(uint64_t offset, uint8_t* out, size_t bytes)
    {
        while (bytes > 0) {
            // A piece that keeps the next one aligned.
            const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes, MAX_READ_BYTES));
            OVERLAPPED at {};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD got = 0;
            if (!ReadFile(m_hDevice, out, piece, &got, &at)) {
                NoteFailedRead(GetLastError(), offset);
                return false;
            }
            if (got == 0) {   // the end of the file: a short read fails
                NoteFailedRead(ERROR_HANDLE_EOF, offset);
                return false;
            }
            out += got;
            offset += got;
            bytes -= got;
        }
        return true;
    }

    // A failed read: find out whether the device is still there.
    void NoteFailedRead(DWORD error, uint64_t offset)
    {
        if (offset >= m_nSize)
            return;   // past the end: not a sign of anything
        if (IsGoneError(error) || !StillThere(offset))
            MarkGone();
    }

    // Whether the device still answers after a failed read at `offset`: a volume or
    // drive whose medium is still in (a card reader without its card says "not ready"
    // or no longer exists), an image file still as long (one that shrank under the scan
    // reads as short as a removed card).
    bool StillThere(uint64_t offset) const
    {
        if (m_bRaw) {
            DWORD returned = 0;
            if (DeviceIoControl(m_hDevice, IOCTL_STORAGE_CHECK_VERIFY2, nullptr, 0, nullptr, 0, &returned, nullptr))
                return true;
            const DWORD error = GetLastError();
            return !IsGoneError(error) && error != ERROR_NOT_READY;   // a device that cannot be asked stays
        }
        LARGE_INTEGER size {};
        return GetFileSizeEx(m_hDevice, &size) && static_cast<uint64_t>(size.QuadPart) > offset;
    }

    HANDLE m_hDevice;
    bool m_bRaw;
};

// "\\.\E:", "\\.\PhysicalDrive1", "\\?\Volume{...}": the device namespace, not a file.
bool IsDevicePath(const std::wstring& path)
{
    return path.size() > 4 && (path.compare(0, 4, L"\\\\.\\") == 0 ||
                               (path.compare(0, 4, L"\\\\?\\") == 0 && path.find(L'\\', 4) == std::wstring::npos));
}

std::string OpenFailureText(DWORD error, bool device)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return device ? "access denied: raw volumes and drives can be read only by an administrator "
                        "(run as administrator)"
                      : "access denied";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return "no such file or device";
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
        return "no medium in the drive";
    case ERROR_SHARING_VIOLATION:
        return "in use by another program that allows no one to read it";
    default:
        return SystemErrorText(static_cast<int>(error));
    }
}

// Size and sector size of a raw volume or drive; false for anything else (a file).
bool MeasureRawDevice(HANDLE handle, uint64_t& size, uint32_t& sectorSize)
{
    GET_LENGTH_INFORMATION length {};
    DWORD returned = 0;
    if (!DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned, nullptr))
        return false;
    size = static_cast<uint64_t>(length.Length.QuadPart);
    sectorSize = 512;
    // The geometry record is followed by partition and detection data; room for them.
    alignas(8) uint8_t geometry[256] = {};
    if (DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, geometry, sizeof geometry, &returned,
                        nullptr) &&
        returned >= sizeof(DISK_GEOMETRY)) {
        const DWORD bytes = reinterpret_cast<const DISK_GEOMETRY_EX*>(geometry)->Geometry.BytesPerSector;
        // Only sizes a sector can have: a power of two from 512 bytes to 64 KiB.
        if (bytes >= 512 && bytes <= 65536 && (bytes & (bytes - 1)) == 0)
            sectorSize = bytes;
    }
    // A mounted volume answers reads only within its file system's extent unless asked
    // otherwise; the last sectors (NTFS keeps a boot-sector copy there) lie beyond it.
    // The request changes nothing on the volume.
    DeviceIoControl(handle, FSCTL_ALLOW_EXTENDED_DASD_IO, nullptr, 0, nullptr, 0, &returned, nullptr);
    return true;
}

} // namespace

DevicePtr OpenDeviceReadOnly(const std::filesystem::path& path, std::string* error, int* errorNumber)
{
    if (errorNumber)
        *errorNumber = 0;
    const std::wstring& name = path.native();
    const bool device = IsDevicePath(name);
    if (!device) {
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            if (errorNumber)
                *errorNumber = ERROR_DIRECTORY;
            SetDeviceError(error, "is a folder, not a device or disk image");
            return nullptr;
        }
    }

    // Read access only: nothing is ever written to a scanned device. Others may go on
    // reading and writing it (a mounted volume is in use by the system).
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        if (errorNumber)
            *errorNumber = static_cast<int>(failure);
        SetDeviceError(error, OpenFailureText(failure, device));
        return nullptr;
    }

    uint64_t size = 0;
    uint32_t sectorSize = 512;
    const bool raw = MeasureRawDevice(handle, size, sectorSize);
    if (!raw) {
        BY_HANDLE_FILE_INFORMATION information {};
        LARGE_INTEGER fileSize {};
        if (!GetFileInformationByHandle(handle, &information) || !GetFileSizeEx(handle, &fileSize)) {
            const DWORD failure = GetLastError();
            CloseHandle(handle);
            if (errorNumber)
                *errorNumber = static_cast<int>(failure);
            SetDeviceError(error, "cannot measure the device: " + OpenFailureText(failure, device));
            return nullptr;
        }
        if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            CloseHandle(handle);
            SetDeviceError(error, "is a folder, not a device or disk image");
            return nullptr;
        }
        size = static_cast<uint64_t>(fileSize.QuadPart);
    }
    return std::make_shared<CWin32Device>(handle, raw, size, sectorSize, PathUtf8(path));
}
