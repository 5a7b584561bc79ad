// The tree of entries that a driver builds: its root, the synthetic LostFiles (and on
// NTFS DeletedFiles) directories, and the files that the sweep carves out of the volume.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ByteExtent.h"
#include "engine/FileTypes.h"
#include "engine/SaveObserver.h"

class CLogicalDriver;
class CDirectory;
class CFile;

enum : uint32_t {
    FILE_STATUS_EXIST = 0,
    FILE_STATUS_EXCELLENT = 1,
    FILE_STATUS_GOOD = 2,
    FILE_STATUS_POOR = 3,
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

    // Takes ownership; the caller has set the child's parent and driver.
    void AppendChild(CDirEntry* child) { m_children.emplace_back(child); }
    void DestroyChildren() { m_children.clear(); }
    size_t ChildCount() const { return m_children.size(); }
    CDirEntry* Child(size_t index) const { return m_children[index].get(); }

    std::vector<std::unique_ptr<CDirEntry>> m_children;
};

class CFSFile : public CDirEntry {
public:
    // Writes the content from its start to out: its extents one after another, up to its
    // size, read through the driver in the driver's chunks. A read that fails ends the
    // content before the first granule that cannot be read (the result is still true).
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

    // Where the content lies on the device, in order.
    std::vector<ByteExtent> m_extents;
};
