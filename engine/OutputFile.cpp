#include "engine/OutputFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

CFileException::CFileException(const std::string& path, int error)
    : std::runtime_error(path + ": " + std::strerror(error))
    , m_strPath(path)
    , m_nError(error)
{
}

CDiskFile::~CDiskFile()
{
    // An exception may be on its way out of SaveTo: close quietly and keep what was written.
    if (m_pFile)
        std::fclose(m_pFile);
}

bool CDiskFile::Open(const std::filesystem::path& path, std::string* errorText)
{
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_strPath = path.string();
    m_nLength = 0;
    // Created or truncated, written byte for byte; never inherited by child processes.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errorText)
            *errorText = std::strerror(errno);
        return false;
    }
    m_pFile = ::fdopen(fd, "wb");
    if (!m_pFile) {
        int error = errno;
        ::close(fd);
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

void CDiskFile::Close()
{
    if (!m_pFile)
        return;
    std::FILE* file = m_pFile;
    m_pFile = nullptr;
    errno = 0;
    bool flushed = std::fflush(file) == 0;
    int error = errno;
    bool closed = std::fclose(file) == 0;
    if (!closed && flushed)
        error = errno;
    if (!flushed || !closed)
        throw CFileException(m_strPath, error ? error : EIO);
}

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
