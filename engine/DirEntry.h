// The tree of entries that a driver builds: its root, the synthetic LostFiles (and on
// NTFS DeletedFiles) directories, and the files that the sweep carves out of the volume.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ByteExtent.h"
#include "engine/CodedContent.h"
#include "engine/FileTypes.h"
#include "engine/KnownFiles.h"
#include "engine/SaveObserver.h"

class CLogicalDriver;
class CDirectory;
class CFile;

enum : uint32_t {
    FILE_STATUS_EXIST = 0,
    FILE_STATUS_EXCELLENT = 1,
    FILE_STATUS_GOOD = 2,
    FILE_STATUS_POOR = 3,
    // A file known by name whose directory entry was deleted (a live one is
    // FILE_STATUS_EXIST, a carved one FILE_STATUS_EXCELLENT).
    FILE_STATUS_DELETED = 4,
    // Known by name, but the chain of folders that held it is broken (a folder lost or
    // its record reused, a loop): listed with the part of its path that is known.
    FILE_STATUS_ORPHAN = 5,
    // Deleted, and units of it have been given to another file since: what lies there now
    // is not (all) its content. Listed only when asked for, never saved as if intact.
    FILE_STATUS_OVERWRITTEN = 6,
};

// "500 bytes" -> "1 KB"; detailed: "1 KB (500 Bytes)". The one way a size is written.
std::string FormatSizeText(uint64_t bytes, bool detailed);

// "%04d/%02d/%02d %02d:%02d:%02d" in local time (or the date alone); a time the
// conversion refuses gives 0000/00/00 -1:-1:-1.
std::string FormatTimeText(int64_t time, bool withTime);

class CDirEntry {
public:
    virtual ~CDirEntry() = default;

    bool IsDirectory() const;
    std::string GetName() const { return m_strName; }
    // The extension text of the entry's kind ("JPG"); for a file of a kind the registry
    // does not know, its name's extension; empty for directories.
    std::string GetType() const;

    virtual std::string GetLocation() const;
    virtual std::string GetPathFrom(const CDirEntry* stopAt) const;
    // The folders that hold the entry below its driver's root, each followed by "/" on
    // every system ("DCIM/100CANON/", "LostFiles/"): where it is saved within a destination.
    std::string GetFolderBelowRoot() const;
    // Known by name (live, deleted, orphan or overwritten) or carved: from the status of a
    // file entry.
    FindOrigin GetOrigin() const;
    virtual uint64_t GetSize();
    virtual uint64_t GetSizeOnDisk();
    virtual std::string GetSizeText(bool withBytes);
    virtual std::string GetSizeOnDiskText(bool withBytes);
    virtual std::string GetStatusText();
    virtual void LoadDetails();

    std::string GetCreatedText() const;
    std::string GetModifiedText() const;
    std::string GetAccessedText() const;

    std::string m_strName;
    FileTypeCode m_nTypeCode = FT_NONE;   // the kind of file; FT_NONE for directories
    uint64_t m_nSize = 0;
    uint64_t m_nSizeOnDisk = 0;
    int64_t m_tCreated = 0;
    int64_t m_tModified = 0;
    int64_t m_tAccessed = 0;
    uint32_t m_dwAttributes = 0;
    bool m_bPreviewable = false;
    uint32_t m_nStatus = FILE_STATUS_POOR;
    CLogicalDriver* m_pDriver = nullptr;
    CDirectory* m_pParent = nullptr;
    bool m_bLoaded = false;
};

class CDirectory : public CDirEntry {
public:
    ~CDirectory() override;

    virtual bool HasSubdirectories(bool includeDeleted) = 0;
    // The answer of a file system's folders: LostFiles, and a folder that holds folders of
    // the volume (deleted ones only with includeDeleted); the synthetic folders do not count.
    bool HoldsVolumeFolders(bool includeDeleted) const;

    // Takes ownership; the caller has set the child's parent and driver.
    void AppendChild(CDirEntry* child) { m_children.emplace_back(child); }
    void DestroyChildren() { m_children.clear(); }
    size_t ChildCount() const { return m_children.size(); }
    CDirEntry* Child(size_t index) const { return m_children[index].get(); }
    // Every file below this folder, depth first in the tree's order.
    void CollectFiles(std::vector<CFSFile*>& files) const;

    std::vector<std::unique_ptr<CDirEntry>> m_children;
};

class CFSFile : public CDirEntry {
public:
    // Writes the content from its start to out: its extents one after another, up to its
    // size, read through the driver in the driver's chunks. Sectors that cannot be read
    // are written as zeros, and a read to the end records their count on the entry
    // (UnreadableBytes). Only a device that went away ends the content early (the
    // result is still true).
    // With an observer, progress is reported and the stop signal is polled: false only
    // when stopped. Any thread: nothing of the driver is shared but its device.
    virtual bool ReadContent(CFile& out, ISaveObserver* observer = nullptr) const;

    // Writes the content into a file (the folder path + name, or path itself when
    // pathIsComplete). The file is written beside its name and renamed to it only when
    // complete; a name held by a link, a folder or another non-file is never written
    // through or replaced. An existing file is replaced when *replaceAll is set, else the
    // observer is asked (a "yes to all" sets *replaceAll); without an observer it stays.
    // Errors are told to the observer as well as returned.
    SaveOutcome SaveTo(const std::string& path, bool pathIsComplete, ISaveObserver* observer, bool* replaceAll);

    // Where a find lies on the scanned target, for listings outside the wizard: the
    // device byte offset of the content's first byte (partition offset included; 0 when
    // it lies nowhere), and the allocation unit that holds it (for a carved find, the unit
    // at which the sweep carved it).
    uint64_t GetContentOffset() const;
    uint64_t GetFirstUnit() const;

    // How many bytes of the content could not be read (zeros in what ReadContent
    // writes), as the last complete read found; 0 for a sound find.
    uint64_t UnreadableBytes() const { return m_nUnreadableBytes.load(std::memory_order_relaxed); }
    // Whether a read of the whole content has counted them (else the count is what the
    // device's unreadable areas told when the find was made).
    bool UnreadableBytesCounted() const { return m_bUnreadableCounted.load(std::memory_order_relaxed); }
    // Reads the content once, only to count its unreadable bytes.
    void CountUnreadableBytes();
    // Takes the count from the unreadable areas the device has met so far.
    void NoteKnownUnreadableBytes();

    // "Damaged: 4096 bytes unreadable" for a find with unreadable sectors, else the
    // status of its kind.
    std::string GetStatusText() override;

    // Reads the stored bytes of a coded content from the device, as ReadContent does.
    StoredBytesReader StoredReader() const;

    // Where the content lies on the device, in order; for a coded content (m_coding),
    // where its stored units lie.
    std::vector<ByteExtent> m_extents;
    ContentCoding m_coding;

private:
    // ReadContent's two ways: the extents as they are, or unit by unit decoded. False
    // only when stopped; `ended` when the content ended early.
    bool ReadExtentsContent(CFile& out, ISaveObserver* observer, uint64_t& unreadable, bool& ended) const;
    bool ReadCodedContent(CFile& out, ISaveObserver* observer, uint64_t& unreadable, bool& ended) const;

    mutable std::atomic<uint64_t> m_nUnreadableBytes{0};
    mutable std::atomic<bool> m_bUnreadableCounted{false};
};
