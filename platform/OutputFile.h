// Where ReadContent writes a file's content: a file on disk or a block of memory.
//
// A file on disk is written safely (platform/OutputFolder.h): every name is created in the
// folder the user chose and never through a link, the content goes into "<name>.part"
// (created exclusively), and only a complete, flushed file is renamed to its name. A
// save that fails or is stopped leaves nothing under the name and removes its ".part"
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/OutputFolder.h"

// Raised when writing to a disk file fails (a full disk, a vanished folder). The only
// exception that leaves the engine; SaveTo's caller handles it.
class CFileException : public std::runtime_error {
public:
    CFileException(const std::string& path, int error);
    int Error() const { return m_nError; }           // the system's error number of the failure
    const std::string& Reason() const { return m_strReason; }   // the system's text for it
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
    std::string m_strReason;
    int m_nError;
};

class CFile {
public:
    virtual ~CFile() = default;
    virtual void Write(const void* data, size_t bytes) = 0;
    // Bytes written so far.
    virtual uint64_t Length() const = 0;
};

// The name under which a file is written until it is complete: "<name>.part".
std::string PartFileName(const std::string& name);

// A new file in an output folder, written as "<name>.part" and renamed to its name by
// Commit() once complete. Until then, and whenever it is dropped (a stop, a failed
// write, an exception on its way out), the ".part" file is removed.
class CDiskFile : public CFile {
public:
    CDiskFile() = default;
    ~CDiskFile() override;
    CDiskFile(const CDiskFile&) = delete;
    CDiskFile& operator=(const CDiskFile&) = delete;

    // Creates "<name>.part" in the folder, exclusively and without following a link.
    // `shownPath` names the file in error texts and exceptions (the path the user knows).
    // False and the system's error text when it cannot be created; an entry of that name
    // already there makes it fail.
    bool Create(const COutputFolder& folder, const std::string& name, const std::string& shownPath,
                std::string* errorText = nullptr);
    void Write(const void* data, size_t bytes) override;
    uint64_t Length() const override { return m_nLength; }
    // Flushes the file to the disk, closes it and gives it its name: over an entry of that
    // name when `replace` is set (the entry itself is replaced, not what a link points
    // to), never over one otherwise. Throws CFileException when any step fails; the
    // ".part" file is removed then and nothing is left under the name.
    void Commit(bool replace);
    // Closes and removes the ".part" file. Done by the destructor when Commit was not reached.
    void Discard() noexcept;

private:
    // Writes out what the buffer holds; throws CFileException on failure.
    void Flush();

    CNewFile m_file;
    const COutputFolder* m_pFolder = nullptr;   // borrowed
    std::vector<uint8_t> m_buffer;   // units arrive in 512-byte pieces; written 64 KiB at a time
    std::string m_strName;           // the final name
    std::string m_strPartName;       // the name while being written
    std::string m_strPath;           // shown in errors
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
