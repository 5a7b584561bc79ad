// Where ReadContent writes a file's content: a file on disk or a block of memory.
//
// A file on disk is written safely: every name is looked up and created relative to the
// folder's own descriptor and never through a symbolic link, the content goes into
// "<name>.part" (created exclusively), and only a complete, flushed file is renamed to
// its name. A save that fails or is stopped leaves nothing under the name and removes
// its ".part" file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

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

// What a name in a folder is, looked at without following a link.
enum class EntryKind { None, File, Link, Folder, Pipe, Device, Socket, Other };

// The name under which a file is written until it is complete: "<name>.part".
std::string PartFileName(const std::string& name);

// A folder that files are saved into, held open by its descriptor. Links along the
// folder's own path are followed once, when it is opened (the user chose that path);
// names inside it are looked up, created, renamed and removed relative to it, so a link
// or a rename elsewhere cannot send a write out of it.
class COutputFolder {
public:
    COutputFolder() = default;
    ~COutputFolder();
    COutputFolder(const COutputFolder&) = delete;
    COutputFolder& operator=(const COutputFolder&) = delete;

    // False and the system's error text when the folder cannot be opened.
    bool Open(const std::filesystem::path& folder, std::string* errorText = nullptr);
    int Descriptor() const { return m_nFolder; }

    // What the name is; None when nothing has it (or it cannot be looked at).
    EntryKind KindOf(const std::string& name) const;
    // Removes the directory entry of that name (never a folder, never what a link points to).
    bool Remove(const std::string& name) const;

private:
    int m_nFolder = -1;
};

// Makes the folders of `relative` ("DCIM/100CANON/") below `folder`, one name at a time
// relative to its parent's descriptor: a folder already there is used, a link or any
// other entry in the way is never followed or replaced. False when a folder cannot be
// had, with the system's reason and the path of the folder that failed. `created` gets
// the folders this call made, below `folder` and parents first ("DCIM/", "DCIM/100CANON/").
bool MakeSubfolders(const std::filesystem::path& folder, const std::string& relative, std::string* errorText,
                    std::string* failedFolder = nullptr, std::vector<std::string>* created = nullptr);

// Removes those of `made` (folders below `folder` that MakeSubfolders created, parents
// first) that are empty, the deepest first, so that a parent left empty by its child's
// removal goes too. A folder with anything in it stays; the path is walked one name at a
// time without following a link, and a link in a folder's place is never removed.
void RemoveEmptySubfolders(const std::filesystem::path& folder, const std::vector<std::string>& made);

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
    // already there makes it fail (EEXIST).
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
    void Close() noexcept;

    std::FILE* m_pFile = nullptr;
    int m_nFolder = -1;              // the output folder's descriptor, borrowed
    int m_nSlot = -1;                // the entry in the table of files being written
    std::string m_strName;           // the final name
    std::string m_strPartName;       // the name while being written
    std::string m_strPath;           // shown in errors
    uint64_t m_nLength = 0;
};

// For a process that ends at once (a second Ctrl-C): removes every ".part" file that is
// being written. Async-signal-safe; call it from a signal handler just before the
// process ends.
void RemovePartFilesBeingWritten() noexcept;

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
