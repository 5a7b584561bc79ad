// Where ReadContent writes a file's content: a file on disk or a block of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

// Raised when writing to a disk file fails (a full disk, a vanished folder). The only
// exception that leaves the engine; SaveTo's caller handles it.
class CFileException : public std::runtime_error {
public:
    CFileException(const std::string& path, int error);
    int Error() const { return m_nError; }           // errno of the failure
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
    int m_nError;
};

class CFile {
public:
    virtual ~CFile() = default;
    virtual void Write(const void* data, size_t bytes) = 0;
    // Bytes written so far.
    virtual uint64_t Length() const = 0;
};

// A file created (or truncated) for writing. Open() gives false and an error text when
// the file cannot be created; Write() throws CFileException when the disk refuses bytes.
class CDiskFile : public CFile {
public:
    CDiskFile() = default;
    ~CDiskFile() override;
    CDiskFile(const CDiskFile&) = delete;
    CDiskFile& operator=(const CDiskFile&) = delete;

    bool Open(const std::filesystem::path& path, std::string* errorText = nullptr);
    void Write(const void* data, size_t bytes) override;
    uint64_t Length() const override { return m_nLength; }
    // Flushes and closes; throws CFileException when the last bytes cannot be written.
    void Close();

private:
    std::FILE* m_pFile = nullptr;
    std::string m_strPath;
    uint64_t m_nLength = 0;
};

// A file over a caller's memory block of fixed capacity. Bytes beyond the capacity are
// dropped and counted in Length() only up to the capacity; Overflowed() tells.
class CMemFile : public CFile {
public:
    CMemFile(uint8_t* block, size_t capacity) : m_pBlock(block), m_nCapacity(capacity) {}
    void Write(const void* data, size_t bytes) override;
    uint64_t Length() const override { return m_nLength; }
    bool Overflowed() const { return m_bOverflowed; }
    const uint8_t* Data() const { return m_pBlock; }

private:
    uint8_t* m_pBlock;
    size_t m_nCapacity;
    size_t m_nLength = 0;
    bool m_bOverflowed = false;
};
