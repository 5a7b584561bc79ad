// The Win32 calls behind the Windows device lists, and the inventory backend over them.
#include "platform/Win32Drives.h"

#include <windows.h>
#include <winioctl.h>

#include "platform/Win32Text.h"

namespace {

// While it lives, a drive without a medium fails quietly instead of asking the user to
// insert a disk.
class CQuietDriveErrors {
public:
    CQuietDriveErrors() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &m_nOld); }
    ~CQuietDriveErrors() { SetThreadErrorMode(m_nOld, nullptr); }
    CQuietDriveErrors(const CQuietDriveErrors&) = delete;
    CQuietDriveErrors& operator=(const CQuietDriveErrors&) = delete;

private:
    DWORD m_nOld = 0;
};

class CHandle {
public:
    explicit CHandle(HANDLE handle) : m_hHandle(handle) {}
    ~CHandle()
    {
        if (Valid())
            CloseHandle(m_hHandle);
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    bool Valid() const { return m_hHandle != INVALID_HANDLE_VALUE && m_hHandle != nullptr; }
    HANDLE Get() const { return m_hHandle; }

private:
    HANDLE m_hHandle;
};

// A storage property query (STORAGE_PROPERTY_QUERY: property, query type, 12 bytes) into
// a 512-byte buffer; the number of bytes returned, 0 on failure.
DWORD QueryStorageProperty(HANDLE drive, STORAGE_PROPERTY_ID property, uint8_t (&buffer)[512])
{
    STORAGE_PROPERTY_QUERY query {};
    query.PropertyId = property;
    query.QueryType = PropertyStandardQuery;
    DWORD returned = 0;
    if (!DeviceIoControl(drive, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer, sizeof buffer, &returned,
                         nullptr))
        return 0;
    return returned;
}

// The product identification of a device descriptor: the bytes from the offset stored at
// byte 16 up to the next 0 byte or the end of the data, each byte one character
// (Latin-1), without the blanks that pad it.
std::string ProductIdentification(const uint8_t* descriptor, DWORD returned)
{
    if (returned < 20)
        return {};
    const uint32_t offset = uint32_t(descriptor[16]) | uint32_t(descriptor[17]) << 8 |
                            uint32_t(descriptor[18]) << 16 | uint32_t(descriptor[19]) << 24;
    std::wstring product;
    for (uint32_t i = offset; offset != 0 && i < returned && descriptor[i] != 0; ++i)
        product += static_cast<wchar_t>(descriptor[i]);
    while (!product.empty() && product.back() == L' ')
        product.pop_back();
    return WideToUtf8(product);
}

class CSystemDriveCalls final : public IWin32DriveCalls {
public:
    std::vector<std::string> LogicalDriveStrings() override
    {
        wchar_t buffer[260] = {};
        const DWORD length = GetLogicalDriveStringsW(260, buffer);
        std::vector<std::string> roots;
        if (length == 0 || length >= 260)
            return roots;
        for (const wchar_t* root = buffer; *root; root += wcslen(root) + 1)
            roots.push_back(WideToUtf8(root));
        return roots;
    }

    uint32_t DriveType(const std::string& root) override { return GetDriveTypeW(Utf8ToWide(root).c_str()); }

    bool VolumeInformation(const std::string& root, Win32VolumeInformation& out) override
    {
        CQuietDriveErrors quiet;
        wchar_t label[260] = {};
        wchar_t fileSystem[80] = {};
        if (!GetVolumeInformationW(Utf8ToWide(root).c_str(), label, 260, nullptr, nullptr, nullptr, fileSystem, 80))
            return false;
        out.label = WideToUtf8(label);
        out.fileSystem = WideToUtf8(fileSystem);
        return true;
    }

    bool QueryPhysicalDrive(uint32_t index, Win32PhysicalDrive& out) override
    {
        CQuietDriveErrors quiet;
        // Read access only; the questions below change nothing on the drive.
        CHandle drive(CreateFileW(Utf8ToWide(PhysicalDrivePath(index)).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!drive.Valid())
            return false;
        uint8_t buffer[512] = {};
        if (QueryStorageProperty(drive.Get(), StorageAdapterProperty, buffer) == 0)
            return false;
        const DWORD returned = QueryStorageProperty(drive.Get(), StorageDeviceProperty, buffer);
        if (returned == 0)
            return false;
        out.product = ProductIdentification(buffer, returned);

        DISK_GEOMETRY geometry {};
        DWORD size = 0;
        if (!DeviceIoControl(drive.Get(), IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry, &size,
                             nullptr))
            return false;
        out.mediaType = static_cast<uint32_t>(geometry.MediaType);
        // The real length; the geometry's cylinders x heads x sectors fall short of it.
        GET_LENGTH_INFORMATION length {};
        if (DeviceIoControl(drive.Get(), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &size, nullptr))
            out.bytes = static_cast<uint64_t>(length.Length.QuadPart);
        else
            out.bytes = static_cast<uint64_t>(geometry.Cylinders.QuadPart) * geometry.TracksPerCylinder *
                        geometry.SectorsPerTrack * geometry.BytesPerSector;
        return true;
    }
};

} // namespace

std::shared_ptr<IWin32DriveCalls> SystemDriveCalls()
{
    return std::make_shared<CSystemDriveCalls>();
}

std::vector<std::unique_ptr<IStorageBackend>> SystemStorageBackends()
{
    std::vector<std::unique_ptr<IStorageBackend>> backends;
    backends.push_back(std::make_unique<CWin32StorageBackend>(SystemDriveCalls()));
    return backends;
}

uint32_t CurrentUserNumber()
{
    return 0;
}
