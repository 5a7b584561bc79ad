// Output folders on Windows. The folder is held open without delete sharing, so it can be
// neither renamed nor removed while files are written into it, and its final path (links
// resolved once) is what names are joined to. New files are created with CREATE_NEW and
// FILE_FLAG_OPEN_REPARSE_POINT: any entry of the name, a symbolic link or a junction
// included, makes the creation fail instead of being followed. Renames write through.
#include "platform/OutputFolder.h"

#include <vector>

#include <windows.h>

#include "platform/PathText.h"
#include "platform/PendingFiles.h"
#include "platform/SystemError.h"
#include "platform/Win32Text.h"

namespace {

HANDLE AsHandle(void* handle)
{
    return static_cast<HANDLE>(handle);
}

// Links that point elsewhere: symbolic links and junctions. Other reparse points (files
// kept in the cloud, deduplicated files) are files and folders like any other.
bool IsLinkTag(DWORD tag)
{
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

#ifndef IO_REPARSE_TAG_AF_UNIX
#define IO_REPARSE_TAG_AF_UNIX 0x80000023L
#endif

// What the entry at the path is, as its folder lists it: a link's own attributes and
// reparse tag, never what it points to.
EntryKind EntryKindAt(const std::wstring& path)
{
    WIN32_FIND_DATAW entry {};
    HANDLE search = FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return EntryKind::None;
    FindClose(search);
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (IsLinkTag(entry.dwReserved0))
            return EntryKind::Link;
        if (entry.dwReserved0 == static_cast<DWORD>(IO_REPARSE_TAG_AF_UNIX))
            return EntryKind::Socket;
    }
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return EntryKind::Folder;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        return EntryKind::Device;
    return EntryKind::File;
}

// Opens a folder to hold it: it can be neither renamed nor removed while the handle is
// open. A link at the path is followed when `followLink` is set; otherwise the entry
// itself is opened, and anything but a folder (a link, a junction, a file) is refused
// with ERROR_DIRECTORY. Null and the system's error number when it fails.
HANDLE HoldFolder(const std::wstring& path, bool followLink, int& error)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = LastSystemError();
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information {};
    const bool isFolder = GetFileInformationByHandle(handle, &information) &&
                          (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                          (followLink || !(information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                           EntryKindAt(path) == EntryKind::Folder);
    if (!isFolder) {
        CloseHandle(handle);
        error = ERROR_DIRECTORY;
        return nullptr;
    }
    return handle;
}

// The final path of a held folder (links resolved), ending in a separator.
bool FinalFolderPath(HANDLE folder, std::wstring& path, int& error)
{
    std::wstring finalPath(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(folder, finalPath.data(), static_cast<DWORD>(finalPath.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= finalPath.size()) {
        error = length == 0 ? LastSystemError() : ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    path = finalPath.substr(0, length);
    if (path.back() != L'\\')
        path += L'\\';
    return true;
}

} // namespace

COutputFolder::~COutputFolder()
{
    if (m_hFolder)
        CloseHandle(AsHandle(m_hFolder));
}

bool COutputFolder::Open(const std::filesystem::path& folder, std::string* errorText)
{
    if (m_hFolder) {
        CloseHandle(AsHandle(m_hFolder));
        m_hFolder = nullptr;
    }
    m_strFolder.clear();
    const std::filesystem::path path = folder.empty() ? std::filesystem::path(L".") : folder;
    int error = 0;
    HANDLE handle = HoldFolder(path.wstring(), true, error);
    if (handle && !FinalFolderPath(handle, m_strFolder, error)) {
        CloseHandle(handle);
        handle = nullptr;
    }
    if (!handle) {
        if (errorText)
            *errorText = SystemErrorText(error);
        return false;
    }
    m_hFolder = handle;
    return true;
}

bool COutputFolder::IsOpen() const
{
    return m_hFolder != nullptr;
}

std::wstring COutputFolder::Join(const std::string& name) const
{
    return m_strFolder + Utf8ToWide(name);
}

EntryKind COutputFolder::KindOf(const std::string& name) const
{
    if (!m_hFolder || name.empty() || name.find_first_of("\\/:*?\"<>|") != std::string::npos)
        return EntryKind::None;
    return EntryKindAt(Join(name));
}

bool COutputFolder::Remove(const std::string& name) const
{
    if (!m_hFolder)
        return false;
    const std::wstring path = Join(name);
    if (DeleteFileW(path.c_str()))
        return true;
    // A junction or a link to a folder is removed as a folder entry; a real folder never.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && KindOf(name) == EntryKind::Link &&
           RemoveDirectoryW(path.c_str());
}

bool COutputFolder::Rename(const std::string& from, const std::string& to, bool replace, int& error) const
{
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(Join(from).c_str(), Join(to).c_str(), flags))
        return true;
    error = LastSystemError();
    return false;
}

void COutputFolder::Sync() const
{
    // The renames wrote through; Windows has no flush for a folder's entries.
}

bool MakeSubfolders(const std::string& folder, const std::string& relative, std::string* errorText,
                    std::string* failedFolder, std::vector<std::string>* created)
{
    std::vector<HANDLE> held;   // the folders on the way: none can be renamed or removed meanwhile
    std::string shown = folder;
    auto release = [&] {
        for (HANDLE handle : held)
            CloseHandle(handle);
        held.clear();
    };
    auto fail = [&](int error) {
        if (errorText)
            *errorText = SystemErrorText(error);
        if (failedFolder)
            *failedFolder = shown;
        release();
        return false;
    };
    int error = 0;
    HANDLE start = HoldFolder(folder.empty() ? std::wstring(L".") : Utf8Path(folder).wstring(), true, error);
    if (!start)
        return fail(error);
    held.push_back(start);
    std::wstring path;
    if (!FinalFolderPath(start, path, error))
        return fail(error);
    std::string below;
    for (const std::string& name : PathNames(relative)) {
        shown = JoinedPath(shown, name);
        below += name + '/';
        path += Utf8ToWide(name);
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            if (created)
                created->push_back(below);
        } else {
            const int failure = LastSystemError();
            if (failure != ERROR_ALREADY_EXISTS)
                return fail(failure);
        }
        HANDLE child = HoldFolder(path, false, error);
        if (!child)
            return fail(error);
        held.push_back(child);
        path += L'\\';
    }
    release();
    return true;
}

void RemoveEmptySubfolders(const std::string& folder, const std::vector<std::string>& made)
{
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        const std::vector<std::string> names = PathNames(*it);
        if (names.empty())
            continue;
        // The folders above it are held (none can be renamed meanwhile) and none may be a link.
        std::vector<HANDLE> held;
        int error = 0;
        HANDLE start = HoldFolder(folder.empty() ? std::wstring(L".") : Utf8Path(folder).wstring(), true, error);
        std::wstring path;
        bool reached = start && FinalFolderPath(start, path, error);
        if (start)
            held.push_back(start);
        for (size_t i = 0; reached && i + 1 < names.size(); ++i) {
            path += Utf8ToWide(names[i]);
            HANDLE child = HoldFolder(path, false, error);
            reached = child != nullptr;
            if (child)
                held.push_back(child);
            path += L'\\';
        }
        path += Utf8ToWide(names.back());
        // Removes only an empty folder, never a link or junction in a folder's place.
        if (reached && EntryKindAt(path) == EntryKind::Folder)
            RemoveDirectoryW(path.c_str());
        for (HANDLE handle : held)
            CloseHandle(handle);
    }
}

// ---------------------------------------------------------------------------------------

CNewFile::~CNewFile()
{
    Close();
}

bool CNewFile::Create(const COutputFolder& folder, const std::string& name, int& error)
{
    Close();
    Unregister();
    const std::wstring path = folder.Join(name);
    // Delete sharing lets RemovePartFilesBeingWritten mark the file for removal while it
    // is open; it goes when the process ends.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = LastSystemError();
        return false;
    }
    m_hFile = file;
    m_nSlot = PublishPendingFile(-1, WideToUtf8(path));
    return true;
}

bool CNewFile::IsOpen() const
{
    return m_hFile != nullptr;
}

bool CNewFile::Write(const void* data, size_t bytes, int& error)
{
    const auto* from = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        const DWORD piece = static_cast<DWORD>(bytes < (1u << 30) ? bytes : (1u << 30));
        DWORD written = 0;
        if (!WriteFile(AsHandle(m_hFile), from, piece, &written, nullptr)) {
            error = LastSystemError();
            return false;
        }
        if (written == 0) {
            error = ERROR_WRITE_FAULT;
            return false;
        }
        from += written;
        bytes -= written;
    }
    return true;
}

bool CNewFile::SyncAndClose(int& error)
{
    error = 0;
    if (!FlushFileBuffers(AsHandle(m_hFile))) {
        const int failure = LastSystemError();
        // A file system that cannot be flushed at all is no failure of the save.
        if (failure != ERROR_INVALID_FUNCTION && failure != ERROR_NOT_SUPPORTED)
            error = failure;
    }
    if (!CloseHandle(AsHandle(m_hFile)) && error == 0)
        error = LastSystemError();
    m_hFile = nullptr;
    return error == 0;
}

void CNewFile::Close() noexcept
{
    if (m_hFile) {
        CloseHandle(AsHandle(m_hFile));
        m_hFile = nullptr;
    }
}

void CNewFile::Unregister() noexcept
{
    WithdrawPendingFile(m_nSlot);
    m_nSlot = -1;
}

void RemovePartFilesBeingWritten() noexcept
{
    // Runs on the console control handler's own thread, not in a signal: the system's
    // calls may be made. A file still open here goes when the process ends.
    ForEachPendingFile([](intptr_t, const char* path) {
        wchar_t wide[1024];
        if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 1024) > 0)
            DeleteFileW(wide);
    });
}
