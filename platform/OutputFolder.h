// The system side of saving a file safely into a folder the user chose.
//
// The folder is held open while files are written into it. On Linux every name is then
// looked up, created, renamed and removed relative to the folder's descriptor, so a link
// or a rename elsewhere cannot send a write out of it; on Windows the folder is held open
// without delete sharing (it can be neither renamed nor removed meanwhile) and names are
// joined to its final path. Either way a new file is created exclusively and never
// through a link (a symbolic link, a junction) that has its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What a name in a folder is, looked at without following a link.
enum class EntryKind { None, File, Link, Folder, Pipe, Device, Socket, Other };

class COutputFolder {
public:
    COutputFolder() = default;
    ~COutputFolder();
    COutputFolder(const COutputFolder&) = delete;
    COutputFolder& operator=(const COutputFolder&) = delete;

    // False and the system's error text when the folder cannot be opened. Links along the
    // folder's own path are followed once, here (the user chose that path).
    bool Open(const std::filesystem::path& folder, std::string* errorText = nullptr);
    bool IsOpen() const;

    // What the name is; None when nothing has it (or it cannot be looked at).
    EntryKind KindOf(const std::string& name) const;
    // Removes the directory entry of that name (never a folder, never what a link points to).
    bool Remove(const std::string& name) const;
    // Gives the entry `from` the name `to`: over an entry of that name when `replace` is set
    // (the entry itself is replaced, not what a link points to), never over one otherwise.
    // False and the system's error number.
    bool Rename(const std::string& from, const std::string& to, bool replace, int& error) const;
    // Makes the new names of the folder durable on the disk where the system needs asking.
    void Sync() const;

private:
    friend class CNewFile;
#ifdef _WIN32
    void* m_hFolder = nullptr;   // HANDLE; held without delete sharing
    std::wstring m_strFolder;    // the folder's final path, ending in a separator
    std::wstring Join(const std::string& name) const;
#else
    int m_nFolder = -1;
#endif
};

// Makes the folders of `relative` ("DCIM/100CANON/", names separated by "/") below
// `folder` (UTF-8), one name at a time below its parent, which is held meanwhile: a
// folder already there is used, a link or any other entry in the way is never followed
// or replaced. False when a folder cannot be had, with the system's reason and the path
// of the folder that failed. `created` gets the folders this call made, below `folder`
// and parents first ("DCIM/", "DCIM/100CANON/").
bool MakeSubfolders(const std::string& folder, const std::string& relative, std::string* errorText,
                    std::string* failedFolder = nullptr, std::vector<std::string>* created = nullptr);

// Removes those of `made` (folders below `folder` that MakeSubfolders created, parents
// first) that are empty, the deepest first, so that a parent left empty by its child's
// removal goes too. A folder with anything in it stays; the path is walked one name at a
// time without following a link, and a link in a folder's place is never removed.
void RemoveEmptySubfolders(const std::string& folder, const std::vector<std::string>& made);

// A file created new in an output folder and written from the start. Closing it never
// removes it; while it is open it is registered for RemovePartFilesBeingWritten.
class CNewFile {
public:
    CNewFile() = default;
    ~CNewFile();
    CNewFile(const CNewFile&) = delete;
    CNewFile& operator=(const CNewFile&) = delete;

    // Creates the name in the folder, exclusively and without following a link: an entry
    // of that name already there makes it fail. False and the system's error number.
    bool Create(const COutputFolder& folder, const std::string& name, int& error);
    bool IsOpen() const;
    // Writes every byte; false and the system's error number.
    bool Write(const void* data, size_t bytes, int& error);
    // Flushes the file to the disk and closes it; false and the system's error number
    // (the file is closed either way). A file system that cannot be flushed at all is no
    // failure.
    bool SyncAndClose(int& error);
    void Close() noexcept;
    // The name stays registered for a sudden end until the file has its final name or is
    // gone; call this then.
    void Unregister() noexcept;

private:
#ifdef _WIN32
    void* m_hFile = nullptr;   // HANDLE
#else
    int m_nFile = -1;
#endif
    int m_nSlot = -1;
};

// For a process that ends at once (a second Ctrl-C): removes every file that a CNewFile
// is still registered for. Safe in a signal handler (Linux) and in a console control
// handler (Windows); call it just before the process ends.
void RemovePartFilesBeingWritten() noexcept;
