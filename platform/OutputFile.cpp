/*
 * Writes a file under a temporary name and gives it the real one only once it is complete. Create
 * opens the part file, Write gathers bytes and passes on full buffers, and Commit flushes, syncs,
 * closes and renames. Until the rename succeeds, Discard removes the part file, also from the
 * destructor. A second writer fills a fixed memory block instead.
 */
#include "platform/OutputFile.h"

#include <algorithm>
#include <cstring>

#include "platform/SystemError.h"

namespace {

constexpr size_t WRITE_BUFFER_BYTES = 1 << 16;

} // namespace

CFileException::CFileException(const std::string& path, int error)
    : std::runtime_error(path + ": " + SystemErrorText(error))
    , m_strPath(path)
    , m_strReason(SystemErrorText(error))
    , m_nError(error)
{
}

std::string PartFileName(const std::string& name)
{
    return name + ".part";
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
    // Only the address is kept, so the folder must live until Commit or Discard has dealt with the
    // part file.
    m_pFolder = &folder;
    m_strName = name;
    m_strPath = shownPath;
    m_nLength = 0;
    m_buffer.clear();
    const std::string partName = PartFileName(name);
    int error = 0;
    if (!m_file.Create(folder, partName, error)) {
        if (errorText)
            *errorText = SystemErrorText(error);
        return false;
    }
    // Set only after success, so that Discard does not remove a part file this object failed to
    // create.
    m_strPartName = partName;
    m_buffer.reserve(WRITE_BUFFER_BYTES);
    return true;
}

void CDiskFile::Flush()
{
    int error = 0;
    if (!m_buffer.empty() && !m_file.Write(m_buffer.data(), m_buffer.size(), error))
        throw CFileException(m_strPath, error);
    m_buffer.clear();
}

void CDiskFile::Write(const void* data, size_t bytes)
{
    if (!m_file.IsOpen())
        throw CFileException(m_strPath, SystemErrorFor(CommonError::BadHandle));
    const auto* from = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        // With 65,000 bytes buffered, a write of 1,000 takes 536, flushes the full 65,536 and
        // buffers the other 464.
        const size_t n = std::min(bytes, WRITE_BUFFER_BYTES - m_buffer.size());
        m_buffer.insert(m_buffer.end(), from, from + n);
        m_nLength += n;
        from += n;
        bytes -= n;
        if (m_buffer.size() == WRITE_BUFFER_BYTES)
            Flush();
    }
}

void CDiskFile::Commit(bool replace)
{
    if (!m_file.IsOpen())
        throw CFileException(m_strPath, SystemErrorFor(CommonError::BadHandle));
    int error = 0;
    try {
        Flush();
    } catch (const CFileException&) {
        Discard();
        throw;
    }
    // The data is synced before the rename, and a failed sync skips the rename, so the real name
    // never stands for unsynced contents.
    if (!m_file.SyncAndClose(error) || !m_pFolder->Rename(m_strPartName, m_strName, replace, error)) {
        Discard();
        throw CFileException(m_strPath, error);
    }
    m_file.Unregister();
    // With no part name left, a later Discard has nothing to remove.
    m_strPartName.clear();
    m_pFolder->Sync();
}

void CDiskFile::Discard() noexcept
{
    m_file.Close();
    m_buffer.clear();
    if (!m_strPartName.empty() && m_pFolder) {
        m_pFolder->Remove(m_strPartName);
        m_strPartName.clear();
    }
    m_file.Unregister();
}

// ---------------------------------------------------------------------------------------

void CMemFile::Write(const void* data, size_t bytes)
{
    // With 2 bytes of room, a write of 5 stores 2 and sets the overflow flag.
    size_t room = m_nCapacity - m_nLength;
    size_t n = bytes < room ? bytes : room;
    if (n > 0) {
        std::memcpy(m_pBlock + m_nLength, data, n);
        m_nLength += n;
    }
    if (n < bytes)
        m_bOverflowed = true;
}
