// The tree of entries that a driver builds: its root, the synthetic LostFiles (and on
// NTFS DeletedFiles) directories, and the files that the sweep carves out of the volume.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CLogicalDriver;
class CDirectory;
class CFile;
class IWindowSink;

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
    std::string GetType() const { return m_strType; }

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
    std::string m_strType;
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
    // Part of every directory's interface; directories of this program do nothing here.
    virtual void Refresh(int, int, int) {}

    // Takes ownership; the caller has set the child's parent and driver.
    void AppendChild(CDirEntry* child) { m_children.emplace_back(child); }
    void DestroyChildren() { m_children.clear(); }
    size_t ChildCount() const { return m_children.size(); }
    CDirEntry* Child(size_t index) const { return m_children[index].get(); }

    std::vector<std::unique_ptr<CDirEntry>> m_children;
};

// What became of one find that SaveTo was asked to write.
enum class SaveResult {
    Saved,      // written completely under its name
    Kept,       // a file of that name was there and stays (the answer No, or nobody to ask)
    NotAFile,   // a link, folder, pipe or device has the name: left alone, nothing written
    Failed,     // the file could not be created; the reason went to the owner
    Stopped,    // a stop request came first; nothing is left under the name
};

class CFSFile : public CDirEntry {
public:
    // Writes the content from its start to out. sink may be null; with a sink, progress
    // is reported and the stop signal is polled. False only when stopped.
    virtual bool ReadContent(CFile& out, IWindowSink* sink, bool* replaceAll) = 0;

    // Writes the content into a file (the folder path + name, or path itself when
    // pathIsComplete), asking the owner before replacing an existing file. True when the
    // file was saved or an existing one stays (SaveResult Saved or Kept).
    virtual bool SaveTo(const std::string& path, bool pathIsComplete, IWindowSink* owner,
                        bool* replaceAll);
    // The same save, saying what became of the find. The file is written beside its name
    // and renamed to it only when complete; a name held by a link, a folder or another
    // non-file is never written through or replaced. A write the disk refuses raises
    // CFileException, with nothing left under the name.
    SaveResult SaveFile(const std::string& path, bool pathIsComplete, IWindowSink* owner, bool* replaceAll);

    // Where a find lies on the scanned target, for listings outside the wizard: the
    // absolute byte offset of the content's first byte in the device or image the driver
    // reads (partition offset included), and the allocation unit at which the sweep carved
    // it. Each driver's file class answers from its own first unit or sector.
    virtual uint64_t GetContentOffset() const { return 0; }
    virtual uint64_t GetFirstUnit() const { return 0; }

protected:
    // The opening of ReadContent. With a sink: false when the stop signal is set, else
    // the sink hears that the file starts (progress 0) and how large it is. Without a
    // sink: true, nothing is sent.
    bool BeginContentRead(IWindowSink* sink);
};
