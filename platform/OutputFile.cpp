#include "platform/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The ".part" files being written, for RemovePartFilesBeingWritten: a few fixed slots
// that a signal handler can read without locks or allocation. A slot is filled while it
// is claimed (state 1) and published with state 2; the handler only reads published
// slots. A file that finds no free slot is written all the same (only the clean-up at a
// sudden end misses it).
struct PartSlot {
    std::atomic<int> state{0};   // 0 free, 1 being filled or emptied, 2 published
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};
constexpr int PART_SLOT_COUNT = 8;
PartSlot g_partSlots[PART_SLOT_COUNT];

static_assert(std::atomic<int>::is_always_lock_free, "the slots are read by a signal handler");

int PublishPartFile(int folder, const std::string& name)
{
    if (name.size() > NAME_MAX)
        return -1;
    for (int i = 0; i < PART_SLOT_COUNT; ++i) {
        int expected = 0;
        if (!g_partSlots[i].state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            continue;
        g_partSlots[i].folder = folder;
        std::memcpy(g_partSlots[i].name, name.c_str(), name.size() + 1);
        g_partSlots[i].state.store(2, std::memory_order_release);
        return i;
    }
    return -1;
}

void WithdrawPartFile(int slot)
{
    if (slot < 0)
        return;
    g_partSlots[slot].state.store(1, std::memory_order_release);
    g_partSlots[slot].folder = -1;
    g_partSlots[slot].state.store(0, std::memory_order_release);
}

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

CFileException::CFileException(const std::string& path, int error)
    : std::runtime_error(path + ": " + std::strerror(error))
    , m_strPath(path)
    , m_nError(error)
{
}

std::string PartFileName(const std::string& name)
{
    return name + ".part";
}

// ---------------------------------------------------------------------------------------

COutputFolder::~COutputFolder()
{
    if (m_nFolder >= 0)
        ::close(m_nFolder);
}

bool COutputFolder::Open(const std::filesystem::path& folder, std::string* errorText)
{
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

bool MakeSubfolders(const std::filesystem::path& folder, const std::string& relative, std::string* errorText,
                    std::string* failedFolder, std::vector<std::string>* created)
{
    const std::filesystem::path start = folder.empty() ? std::filesystem::path(".") : folder;
    int parent = ::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string shown = folder.string();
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
    size_t at = 0;
    std::string below;
    while (at < relative.size()) {
        size_t slash = relative.find('/', at);
        if (slash == std::string::npos)
            slash = relative.size();
        const std::string name = relative.substr(at, slash - at);
        at = slash + 1;
        if (name.empty())
            continue;
        if (!shown.empty() && shown.back() != '/')
            shown += '/';
        shown += name;
        below += name + '/';
        if (::mkdirat(parent, name.c_str(), 0777) == 0) {
            if (created)
                created->push_back(below);
        } else if (errno != EEXIST) {
            return fail(errno);
        }
        const int child = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            return fail(errno == ELOOP ? ENOTDIR : errno);
        ::close(parent);
        parent = child;
    }
    ::close(parent);
    return true;
}

void RemoveEmptySubfolders(const std::filesystem::path& folder, const std::vector<std::string>& made)
{
    const std::filesystem::path start = folder.empty() ? std::filesystem::path(".") : folder;
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        std::string path = *it;
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        int parent = ::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        size_t at = 0;
        for (size_t slash; parent >= 0 && (slash = path.find('/', at)) != std::string::npos; at = slash + 1) {
            const int child = ::openat(parent, path.substr(at, slash - at).c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(parent);
            parent = child;
        }
        if (parent < 0)
            continue;
        // Removes only an empty folder; a link or a file under the name gives ENOTDIR.
        ::unlinkat(parent, path.substr(at).c_str(), AT_REMOVEDIR);
        ::close(parent);
    }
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
    return m_nFolder >= 0 && ::unlinkat(m_nFolder, name.c_str(), 0) == 0;
}

// ---------------------------------------------------------------------------------------

CDiskFile::~CDiskFile()
{
    // An exception may be on its way out of SaveTo: nothing half-written stays behind.
    Discard();
}

bool CDiskFile::Create(const COutputFolder& folder, const std::string& name, const std::string& shownPath,
                       std::string* errorText)
{
    Discard();
    m_nFolder = folder.Descriptor();
    m_strName = name;
    m_strPath = shownPath;
    m_nLength = 0;
    const std::string partName = PartFileName(name);
    // Exclusive: an existing entry of that name, a link above all, is never opened.
    int fd = ::openat(m_nFolder, partName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errorText)
            *errorText = std::strerror(errno);
        return false;
    }
    m_strPartName = partName;
    m_nSlot = PublishPartFile(m_nFolder, partName);
    m_pFile = ::fdopen(fd, "wb");
    if (!m_pFile) {
        int error = errno;
        ::close(fd);
        Discard();
        if (errorText)
            *errorText = std::strerror(error);
        return false;
    }
    // Units arrive in 512-byte chunks; a larger buffer keeps the number of writes down.
    std::setvbuf(m_pFile, nullptr, _IOFBF, 1 << 16);
    return true;
}

void CDiskFile::Write(const void* data, size_t bytes)
{
    if (!m_pFile)
        throw CFileException(m_strPath, EBADF);
    if (bytes == 0)
        return;
    errno = 0;
    size_t written = std::fwrite(data, 1, bytes, m_pFile);
    m_nLength += written;
    if (written != bytes)
        throw CFileException(m_strPath, errno ? errno : EIO);
}

void CDiskFile::Commit(bool replace)
{
    if (!m_pFile)
        throw CFileException(m_strPath, EBADF);
    int error = 0;
    errno = 0;
    if (std::fflush(m_pFile) != 0)
        error = errno ? errno : EIO;
    else
        SyncFailed(::fileno(m_pFile), error);
    std::FILE* file = m_pFile;
    m_pFile = nullptr;
    errno = 0;
    if (std::fclose(file) != 0 && error == 0)
        error = errno ? errno : EIO;

    if (error == 0) {
        const char* part = m_strPartName.c_str();
        const char* name = m_strName.c_str();
        bool renamed;
        if (replace) {
            renamed = ::renameat(m_nFolder, part, m_nFolder, name) == 0;
        } else {
            renamed = ::renameat2(m_nFolder, part, m_nFolder, name, RENAME_NOREPLACE) == 0;
            if (!renamed && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
                // A file system without the no-replace rename: look first, then rename.
                struct stat entry {};
                if (::fstatat(m_nFolder, name, &entry, AT_SYMLINK_NOFOLLOW) == 0)
                    errno = EEXIST;
                else
                    renamed = ::renameat(m_nFolder, part, m_nFolder, name) == 0;
            }
        }
        if (!renamed)
            error = errno ? errno : EIO;
    }
    if (error != 0) {
        Discard();
        throw CFileException(m_strPath, error);
    }
    WithdrawPartFile(m_nSlot);
    m_nSlot = -1;
    m_strPartName.clear();
    // The new name is on the disk too; a folder that cannot be synced changes nothing.
    int ignored = 0;
    SyncFailed(m_nFolder, ignored);
}

void CDiskFile::Close() noexcept
{
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

void CDiskFile::Discard() noexcept
{
    Close();
    if (!m_strPartName.empty()) {
        ::unlinkat(m_nFolder, m_strPartName.c_str(), 0);
        m_strPartName.clear();
    }
    WithdrawPartFile(m_nSlot);
    m_nSlot = -1;
}

void RemovePartFilesBeingWritten() noexcept
{
    for (PartSlot& slot : g_partSlots)
        if (slot.state.load(std::memory_order_acquire) == 2)
            ::unlinkat(slot.folder, slot.name, 0);
}

// ---------------------------------------------------------------------------------------

void CMemFile::Write(const void* data, size_t bytes)
{
    size_t room = m_nCapacity - m_nLength;
    size_t n = bytes < room ? bytes : room;
    if (n > 0) {
        std::memcpy(m_pBlock + m_nLength, data, n);
        m_nLength += n;
    }
    if (n < bytes)
        m_bOverflowed = true;
}
