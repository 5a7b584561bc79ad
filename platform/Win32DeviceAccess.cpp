// Opening a device on Windows: raw volumes and drives open for administrators only, and
// there is no service that opens one on a user's behalf, so the direct way is the only one.
#include "platform/DeviceAccess.h"

#include <windows.h>

#include "platform/PathText.h"

bool CanOpenDirectly(const std::string& path)
{
    HANDLE handle = CreateFileW(Utf8Path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(handle);
    return true;
}

bool MayReadEveryDevice()
{
    // An administrator's rights are in force only in an elevated process.
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation {};
    DWORD size = 0;
    const bool elevated =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated;
    CloseHandle(token);
    return elevated;
}

DevicePtr OpenDeviceWithRights(const std::filesystem::path& path, std::string* error, DeviceOpenFailure* failure)
{
    int errorNumber = 0;
    DevicePtr device = OpenDeviceReadOnly(path, error, &errorNumber);
    if (failure) {
        switch (device ? 0 : errorNumber) {
        case 0: *failure = device ? DeviceOpenFailure::None : DeviceOpenFailure::Other; break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME: *failure = DeviceOpenFailure::NotFound; break;
        case ERROR_ACCESS_DENIED: *failure = DeviceOpenFailure::NoRights; break;
        case ERROR_SHARING_VIOLATION: *failure = DeviceOpenFailure::InUse; break;
        default: *failure = DeviceOpenFailure::Other; break;
        }
    }
    return device;
}
