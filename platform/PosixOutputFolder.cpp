// Output folders on Linux: every name relative to the folder's descriptor (openat,
// renameat2, unlinkat), never through a symbolic link.
#include "platform/OutputFolder.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PathText.h"
#include "platform/PendingFiles.h"
#include "platform/SystemError.h"

namespace {

// fsync refuses only for what cannot be synchronised at all (some special file systems);
// that is no failure of the save.
bool SyncFailed(int descriptor, int& error)
{
    if (::fsync(descriptor) == 0 || errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
        return false;
    error = errno;
    return true;
}

} // namespace

COutputFolder::~COutputFolder()
{
    if (m_nFolder >= 0)
        ::close(m_nFolder);
}

bool COutputFolder::Open(const std::filesystem::path& folder, std::string* errorText)
{
    // An object can be opened again: the earlier descriptor is released first, and if the new open
    // fails the object is left closed.
    if (m_nFolder >= 0) {
        ::close(m_nFolder);
        m_nFolder = -1;
    }
    const std::filesystem::path path = folder.empty() ? std::filesystem::path(".") : folder;
    // Read access to the folder itself: the descriptor is also what is synced after a rename.
    m_nFolder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_nFolder < 0) {
        if (errorText)
            *errorText = std::strerror(errno);
        return false;
    }
    return true;
}

bool COutputFolder::IsOpen() const
{
    return m_nFolder >= 0;
}

EntryKind COutputFolder::KindOf(const std::string& name) const
{
    struct stat entry {};
    if (m_nFolder < 0 || ::fstatat(m_nFolder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::None;
    switch (entry.st_mode & S_IFMT) {
    case S_IFREG: return EntryKind::File;
    case S_IFLNK: return EntryKind::Link;
    case S_IFDIR: return EntryKind::Folder;
    case S_IFIFO: return EntryKind::Pipe;
    case S_IFCHR:
    case S_IFBLK: return EntryKind::Device;
    case S_IFSOCK: return EntryKind::Socket;
    default: return EntryKind::Other;
    }
}

bool COutputFolder::Remove(const std::string& name) const
{
    // Without AT_REMOVEDIR unlinkat refuses a folder, and it removes a link itself rather than its
    // target.
    return m_nFolder >= 0 && ::unlinkat(m_nFolder, name.c_str(), 0) == 0;
}

bool COutputFolder::Rename(const std::string& from, const std::string& to, bool replace, int& error) const
{
    bool renamed;
    if (replace) {
        renamed = ::renameat(m_nFolder, from.c_str(), m_nFolder, to.c_str()) == 0;
    } else {
        renamed = ::renameat2(m_nFolder, from.c_str(), m_nFolder, to.c_str(), RENAME_NOREPLACE) == 0;
        if (!renamed && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            // A file system without the no-replace rename: look first, then rename.
            struct stat entry {};
            // The lookup does not follow links, so even a dangling link counts as a taken name.
            // EEXIST is set by hand because the common exit below takes its error from errno.
            if (::fstatat(m_nFolder, to.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0)
                errno = EEXIST;
            else
                renamed = ::renameat(m_nFolder, from.c_str(), m_nFolder, to.c_str()) == 0;
        }
    }
    // A failure is never reported with error number 0.
    if (!renamed)
        error = errno ? errno : EIO;
    return renamed;
}

void COutputFolder::Sync() const
{
    // A folder that cannot be synced changes nothing.
    int ignored = 0;
    if (m_nFolder >= 0)
        SyncFailed(m_nFolder, ignored);
}

// Walks down one name at a time, holding only the descriptor of the current parent. Folders made
// before a failure stay in place and are listed in `created`, so the caller can hand that list to
// RemoveEmptySubfolders.
bool MakeSubfolders(const std::string& folder, const std::string& relative, std::string* errorText,
                    std::string* failedFolder, std::vector<std::string>* created)
{
    int parent = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string shown = folder;
    // The error number arrives by value, so closing the parent here cannot change what is
    // reported. `shown` is captured by reference and names the folder being worked on at that
    // moment.
    auto fail = [&](int error) {
        if (errorText)
            *errorText = std::strerror(error);
        if (failedFolder)
            *failedFolder = shown;
        if (parent >= 0)
            ::close(parent);
        return false;
    };
    if (parent < 0)
        return fail(errno);
    std::string below;
    for (const std::string& name : PathNames(relative)) {
        shown = JoinedPath(shown, name);
        below += name + '/';
        // EEXIST only says that something has the name; the openat below decides whether it is a
        // real folder.
        if (::mkdirat(parent, name.c_str(), 0777) == 0) {
            if (created)
                created->push_back(below);
        } else if (errno != EEXIST) {
            return fail(errno);
        }
        const int child = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A link in the way may show up as ELOOP; it is reported as "not a directory", like any
        // other entry that is no folder.
        if (child < 0)
            return fail(errno == ELOOP ? ENOTDIR : errno);
        ::close(parent);
        parent = child;
    }
    ::close(parent);
    return true;
}

void RemoveEmptySubfolders(const std::string& folder, const std::vector<std::string>& made)
{
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        const std::vector<std::string> names = PathNames(*it);
        if (names.empty())
            continue;
        int parent = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Stops one name short, at the parent of the folder to remove: for "DCIM/100CANON/" it
        // opens only "DCIM", for "DCIM/" nothing beyond the base folder. A failed openat leaves -1
        // in `parent`, which ends the walk with nothing left open.
        for (size_t i = 0; parent >= 0 && i + 1 < names.size(); ++i) {
            const int child = ::openat(parent, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(parent);
            parent = child;
        }
        if (parent < 0)
            continue;
        // Removes only an empty folder; a link or a file under the name gives ENOTDIR.
        ::unlinkat(parent, names.back().c_str(), AT_REMOVEDIR);
        ::close(parent);
    }
}

// ---------------------------------------------------------------------------------------

CNewFile::~CNewFile()
{
    // Closing does not give the slot back; that takes a call to Unregister.
    Close();
}

bool CNewFile::Create(const COutputFolder& folder, const std::string& name, int& error)
{
    Close();
    Unregister();
    // Exclusive: an existing entry of that name, a link above all, is never opened.
    m_nFile = ::openat(folder.m_nFolder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_nFile < 0) {
        error = errno;
        return false;
    }
    // The slot keeps the folder's descriptor number, not a duplicate, so the folder must stay open
    // until Unregister. A result of -1 is no error: the file is written without being registered.
    m_nSlot = PublishPendingFile(folder.m_nFolder, name);
    return true;
}

bool CNewFile::IsOpen() const
{
    return m_nFile >= 0;
}

// The kernel may take fewer bytes than asked, so the loop goes on with the rest. After a failure,
// part of the data may already be in the file.
bool CNewFile::Write(const void* data, size_t bytes, int& error)
{
    const auto* from = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        const ssize_t written = ::write(m_nFile, from, bytes);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that takes nothing sets no errno and would loop forever, so it ends as EIO.
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
            return false;
        }
        from += written;
        bytes -= static_cast<size_t>(written);
    }
    return true;
}

bool CNewFile::SyncAndClose(int& error)
{
    // SyncFailed sets the number only on failure, so it has to start at 0.
    error = 0;
    SyncFailed(m_nFile, error);
    // An error from the flush is kept over one from close. EINTR is ignored because Linux has
    // released the descriptor by then; closing again could hit a file opened since.
    if (::close(m_nFile) != 0 && error == 0 && errno != EINTR)
        error = errno;
    m_nFile = -1;
    return error == 0;
}

void CNewFile::Close() noexcept
{
    if (m_nFile >= 0) {
        ::close(m_nFile);
        m_nFile = -1;
    }
}

void CNewFile::Unregister() noexcept
{
    WithdrawPendingFile(m_nSlot);
    // Forgetting the slot makes a second call harmless; otherwise it could withdraw a slot that
    // another file has claimed meanwhile.
    m_nSlot = -1;
}

void RemovePartFilesBeingWritten() noexcept
{
    // unlinkat may be called from a signal handler. Its result is ignored, as nothing more can be
    // done at that point, and the slots stay published.
    ForEachPendingFile([](intptr_t folder, const char* name) { ::unlinkat(static_cast<int>(folder), name, 0); });
}
