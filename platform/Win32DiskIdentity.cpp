// Disks on Windows: the drive letter (or volume name) a path lies on, and the physical
// drive under a volume (IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS).
#include "platform/DiskIdentity.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include <windows.h>
#include <winioctl.h>

#include "platform/PathText.h"
#include "platform/SystemError.h"
#include "platform/Win32Text.h"

namespace fs = std::filesystem;

namespace {

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    return text.size() >= prefix.size() && CompareStringOrdinal(text.c_str(), static_cast<int>(prefix.size()),
                                                               prefix.c_str(), static_cast<int>(prefix.size()),
                                                               TRUE) == CSTR_EQUAL;
}

// The physical drive under a volume opened by its device path ("\\.\E:"), asked without
// read access (no administrator needed). Empty when the volume does not tell (a volume
// over several disks gives its first).
std::string DiskUnderVolume(const std::wstring& volumeDevice)
{
    HANDLE volume = CreateFileW(volumeDevice.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (volume == INVALID_HANDLE_VALUE)
        return {};
    alignas(8) uint8_t buffer[sizeof(VOLUME_DISK_EXTENTS) + 8 * sizeof(DISK_EXTENT)] = {};
    DWORD returned = 0;
    const bool answered = DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer,
                                          sizeof buffer, &returned, nullptr) ||
                          GetLastError() == ERROR_MORE_DATA;
    CloseHandle(volume);
    const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer);
    if (!answered || extents->NumberOfDiskExtents == 0)
        return {};
    return "PhysicalDrive" + std::to_string(extents->Extents[0].DiskNumber);
}

// The identity of the volume whose root is `root` ("E:\" or a folder a volume is mounted in).
DiskIdentity IdentityOfRoot(const std::wstring& root)
{
    DiskIdentity identity;
    if (root.size() == 3 && root[1] == L':' && std::isalpha(static_cast<unsigned char>(root[0]))) {
        const wchar_t letter = static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(root[0])));
        identity.volume = WideToUtf8(std::wstring(1, letter) + L":");
        identity.disk = DiskUnderVolume(std::wstring(L"\\\\.\\") + letter + L":");
        return identity;
    }
    wchar_t name[MAX_PATH] = {};
    if (GetVolumeNameForVolumeMountPointW(root.c_str(), name, MAX_PATH)) {
        std::wstring volume = name;   // "\\?\Volume{...}\"
        identity.volume = WideToUtf8(volume);
        if (!volume.empty() && volume.back() == L'\\')
            volume.pop_back();
        identity.disk = DiskUnderVolume(volume);
    }
    return identity;
}

} // namespace

DiskIdentity DiskOfDevice(const std::string& devicePath)
{
    const std::wstring path = Utf8Path(devicePath).native();
    if (StartsWithNoCase(path, L"\\\\.\\PhysicalDrive")) {
        DiskIdentity identity;
        identity.disk = "PhysicalDrive" + WideToUtf8(path.substr(17));
        return identity;
    }
    if (StartsWithNoCase(path, L"\\\\.\\") && path.size() == 6 && path[5] == L':')
        return IdentityOfRoot(path.substr(4) + L"\\");
    return {};   // a disk image file
}

DiskIdentity DiskOfFolder(const std::string& folder)
{
    std::error_code ec;
    fs::path path = fs::absolute(Utf8Path(folder), ec).lexically_normal();
    while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (!path.has_relative_path())
            break;
        path = path.parent_path();
    }
    wchar_t root[MAX_PATH] = {};
    if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH))
        return {};
    return IdentityOfRoot(root);
}

bool FolderTakesFiles(const std::string& folder, std::string& reason)
{
    // Rights on Windows come from access lists that only an attempt tells reliably: a
    // hidden file that is gone again when it is closed.
    const std::wstring probe = (Utf8Path(folder) / (L".snapmend-write-test-" + std::to_wstring(GetCurrentProcessId()) +
                                                    L"-" + std::to_wstring(GetTickCount64())))
                                   .native();
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = SystemErrorText(LastSystemError());
        return false;
    }
    CloseHandle(file);
    return true;
}
