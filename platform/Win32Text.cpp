/*
 * Converts text between UTF-8 and the UTF-16 of the Windows API, and turns system error numbers
 * into UTF-8 messages. Both conversions measure first, then fill a string of that size; a failed
 * measurement gives an empty string.
 */
#include "platform/Win32Text.h"

#include <windows.h>

#include "platform/SystemError.h"

#ifndef ERROR_DIRECTORY_NOT_SUPPORTED
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif

std::wstring Utf8ToWide(std::string_view text)
{
    // The API rejects a length of zero, so empty text is answered here.
    if (text.empty())
        return {};
    // With an explicit length the view needs no terminating null and none is counted: "E:" gives
    // 2.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string WideToUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                            nullptr);
    return narrow;
}

int LastSystemError()
{
    // Call this straight after the failure, since a later API call may overwrite the thread's
    // error number.
    return static_cast<int>(GetLastError());
}

std::string SystemErrorText(int error)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer)
        text = WideToUtf8(std::wstring_view(buffer, length));
    if (buffer)
        LocalFree(buffer);
    // "Access is denied.\r\n" becomes "Access is denied", ready to stand inside a longer line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    // A number without a message is shown unsigned: -1 reads 4294967295.
    if (text.empty())
        text = "system error " + std::to_string(static_cast<unsigned long>(error));
    return text;
}

int SystemErrorFor(CommonError error)
{
    switch (error) {
    case CommonError::IsAFolder: return ERROR_DIRECTORY_NOT_SUPPORTED;
    case CommonError::NotAFolder: return ERROR_DIRECTORY;
    case CommonError::BadHandle: return ERROR_INVALID_HANDLE;
    case CommonError::NoSpace: return ERROR_DISK_FULL;
    case CommonError::IoError: break;
    }
    // IoError and any value outside the enum end here.
    return ERROR_WRITE_FAULT;
}
