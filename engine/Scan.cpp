// A whole scan: the files the volume's directories know by name first, in their folders,
// then the sweep carves the units they leave.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/DirEntry.h"
#include "engine/Driver.h"
#include "platform/StopEvent.h"

namespace {

// Bytes the signature test looks at.
constexpr size_t kHeaderBytes = 12;

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string UpperAscii(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The kind of a file known by name whose first bytes show `signature`, or FT_NONE when it
// is not wanted. One signature stands for plain TIFF and the TIFF-based RAW kinds: the
// name's extension tells them apart, as far as the user wants that kind.
FileTypeCode KindOfNamedFile(FileTypeCode signature, const std::string& name, const CTypeSelection& selection)
{
    if (!selection.IsEnabled(signature))
        return FT_NONE;
    if (signature != FT_TIFF)
        return signature;
    const size_t dot = name.rfind('.');
    const FileTypeCode named =
        dot == std::string::npos ? FT_NONE : FileTypeForExtension(UpperAscii(name.substr(dot + 1)));
    const FileTypeInfo* info = FindFileType(named);
    if (info && FamilyOf(named) == TypeFamily::CameraRaw && selection.Row(info->row))
        return named;
    if (selection.Row(ROW_TIF))
        return FT_TIFF;
    // Only RAW rows are ticked: a TIFF named as one of them counts as that kind.
    return info && selection.Row(info->row) ? named : FT_NONE;
}

bool Overlaps(const std::vector<UnitRun>& runs, const CClaimedUnits& claimed)
{
    for (const UnitRun& run : runs)
        for (uint64_t u = run.first; u < uint64_t{run.first} + run.count && u <= UINT32_MAX; ++u)
            if (claimed.Test(static_cast<uint32_t>(u)))
                return true;
    return false;
}

void Claim(const std::vector<UnitRun>& runs, CClaimedUnits& claimed)
{
    for (const UnitRun& run : runs)
        claimed.SetRange(run.first, run.count);
}

// The folders of the pass of names: one tree folder per path of the volume, names kept
// unique within each folder (without regard to case, as the destination may be a FAT
// card), and the synthetic folders' names kept for them alone.
class CNamedFolders {
public:
    using FolderMaker = std::function<std::unique_ptr<CDirectory>()>;

    CNamedFolders(CLogicalDriver& driver, const KnownListing& listing, const std::vector<std::string>& reserved,
                  FolderMaker makeFolder)
        : m_driver(driver), m_makeFolder(std::move(makeFolder))
    {
        // A live folder's description wins over a deleted one of the same path.
        for (const KnownEntry& entry : listing.entries) {
            if (!entry.isFolder)
                continue;
            std::vector<std::string> path = entry.folders;
            path.push_back(entry.name);
            auto [it, inserted] = m_described.emplace(path, &entry);
            if (!inserted && it->second->deleted && !entry.deleted)
                it->second = &entry;
        }
        for (const std::string& name : reserved)
            m_taken[driver.m_pRoot].insert(LowerAscii(name));
        for (size_t i = 0; i < driver.m_pRoot->ChildCount(); ++i)
            m_taken[driver.m_pRoot].insert(LowerAscii(driver.m_pRoot->Child(i)->m_strName));
    }

    // The folder of this path below `top` (the root, or the driver's folder of deleted
    // files), made when missing; null without memory for it.
    CDirectory* FolderFor(CDirectory* top, const std::vector<std::string>& path)
    {
        CDirectory* folder = top;
        std::vector<std::string> prefix;
        for (const std::string& name : path) {
            prefix.push_back(name);
            auto found = m_folders.find({top, prefix});
            if (found != m_folders.end()) {
                folder = found->second;
                continue;
            }
            CDirectory* made = MakeFolder(folder, prefix);
            if (!made)
                return nullptr;
            m_folders.emplace(std::make_pair(top, prefix), made);
            folder = made;
        }
        return folder;
    }

    // The name a new entry takes in the folder: its safe name, or with " (2)", " (3)" ...
    // before its extension when the folder holds the name already.
    std::string UniqueName(CDirectory* folder, const std::string& name, bool isFolder)
    {
        const std::string safe = SafeFileName(name);
        std::set<std::string>& taken = m_taken[folder];
        std::string candidate = safe;
        const size_t dot = isFolder ? std::string::npos : safe.rfind('.');
        const bool hasExtension = dot != std::string::npos && dot > 0;
        const std::string stem = hasExtension ? safe.substr(0, dot) : safe;
        const std::string extension = hasExtension ? safe.substr(dot) : std::string();
        for (int n = 2; taken.count(LowerAscii(candidate)); ++n)
            candidate = stem + " (" + std::to_string(n) + ")" + extension;
        taken.insert(LowerAscii(candidate));
        return candidate;
    }

private:
    CDirectory* MakeFolder(CDirectory* parent, const std::vector<std::string>& path)
    {
        std::unique_ptr<CDirectory> folder = m_makeFolder();
        if (!folder)
            return nullptr;
        folder->m_pDriver = &m_driver;
        folder->m_pParent = parent;
        folder->m_strName = UniqueName(parent, path.back(), true);
        folder->m_nStatus = FILE_STATUS_EXIST;
        auto described = m_described.find(path);
        if (described != m_described.end()) {
            const KnownEntry& entry = *described->second;
            folder->m_tCreated = entry.created;
            folder->m_tModified = entry.modified;
            folder->m_tAccessed = entry.accessed;
            folder->m_dwAttributes = entry.attributes;
            folder->m_nStatus = entry.deleted ? FILE_STATUS_DELETED : FILE_STATUS_EXIST;
        }
        CDirectory* made = folder.get();
        parent->AppendChild(folder.release());
        return made;
    }

    CLogicalDriver& m_driver;
    FolderMaker m_makeFolder;
    std::map<std::vector<std::string>, const KnownEntry*> m_described;
    std::map<std::pair<const CDirectory*, std::vector<std::string>>, CDirectory*> m_folders;
    std::map<const CDirectory*, std::set<std::string>> m_taken;
};

} // namespace

bool CLogicalDriver::ListKnownFiles(KnownListing& listing)
{
    (void)listing;
    return false;
}

void CLogicalDriver::ClearFinds()
{
    if (!m_pRoot)
        return;
    auto& children = m_pRoot->m_children;
    const size_t synthetic = std::min(children.size(), SyntheticFolderNames().size());
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(synthetic), children.end());
    for (auto& child : children)
        if (auto* folder = dynamic_cast<CDirectory*>(child.get()))
            folder->DestroyChildren();
}

bool CLogicalDriver::Scan(IScanObserver* observer, uint32_t& foundCount, bool readNames)
{
    foundCount = 0;
    m_nNamedFinds = 0;
    ClearFinds();
    const uint64_t total = m_nFirstUnit <= m_nLastUnit ? uint64_t{m_nLastUnit} - m_nFirstUnit + 1 : 0;
    if (observer)
        observer->OnProgress(ScanPhase::Preparing, 0, total);
    CClaimedUnits claimed;
    if (!claimed.Allocate(m_nLastUnit))
        return false;

    uint32_t named = 0;
    if (readNames && m_pRoot) {
        KnownListing listing;
        if (ListKnownFiles(listing) && !AddKnownFiles(listing, claimed, observer, named)) {
            m_nNamedFinds = foundCount = named;
            return false;   // stopped
        }
    }
    m_nNamedFinds = named;
    uint32_t carved = 0;
    const bool swept = SweepUnits(observer, carved, claimed);
    foundCount = named + carved;
    m_sweepCounters.finds.store(foundCount, std::memory_order_relaxed);
    return swept;
}

bool CLogicalDriver::AddKnownFiles(const KnownListing& listing, CClaimedUnits& claimed, IScanObserver* observer,
                                   uint32_t& namedCount)
{
    namedCount = 0;
    if (!m_pRoot || !m_pRecogniser)
        return true;
    // What the directories explain is not carved: their own units and every live file's.
    Claim(listing.explained, claimed);
    for (const KnownEntry& entry : listing.entries)
        if (!entry.deleted)
            Claim(entry.units, claimed);

    // Live files first: their units are theirs. Then the deleted ones, the most recently
    // written first: where two deleted files share units, the later one wrote them last.
    std::vector<const KnownEntry*> files;
    for (const KnownEntry& entry : listing.entries)
        if (!entry.isFolder && entry.size > 0 && !entry.extents.empty())
            files.push_back(&entry);
    std::stable_sort(files.begin(), files.end(), [](const KnownEntry* a, const KnownEntry* b) {
        if (a->deleted != b->deleted)
            return !a->deleted;
        return a->deleted && a->modified > b->modified;
    });

    CNamedFolders folders(*this, listing, SyntheticFolderNames(), [this] { return NewDirectory(); });
    for (const KnownEntry* known : files) {
        if (observer && StopRequested())
            return false;
        if (known->deleted && Overlaps(known->units, claimed))
            continue;
        // The signature test on the content's first bytes.
        std::array<uint8_t, kHeaderBytes> header{};
        const ByteExtent& first = known->extents.front();
        if (first.isHole)
            continue;
        const size_t headerBytes = static_cast<size_t>(std::min<uint64_t>({kHeaderBytes, first.length, known->size}));
        if (!ReadScatteredBytes(first.offset, header.data(), headerBytes))
            continue;
        const FileTypeCode type = KindOfNamedFile(m_pRecogniser->IdentifyHeader(header.data()), known->name,
                                                  m_typeSelection);
        if (type == FT_NONE)
            continue;   // not a kind the user looks for, or its first bytes are gone

        CDirectory* top = known->belowDeletedFiles && DeletedFilesFolder() ? DeletedFilesFolder() : m_pRoot;
        CDirectory* folder = folders.FolderFor(top, known->folders);
        std::unique_ptr<CFSFile> file = NewFile();
        if (!folder || !file)
            continue;
        CFSFile* entry = file.get();
        entry->m_pDriver = this;
        entry->m_pParent = folder;
        entry->m_strName = folders.UniqueName(folder, known->name, false);
        entry->m_nTypeCode = type;
        entry->m_tCreated = known->created;
        entry->m_tModified = known->modified;
        entry->m_tAccessed = known->accessed;
        entry->m_dwAttributes = known->attributes;
        entry->m_nStatus = known->deleted ? FILE_STATUS_DELETED : FILE_STATUS_EXIST;
        entry->m_nSize = known->size;
        entry->m_nSizeOnDisk = SizeOnDisk(known->size);
        entry->m_extents = known->extents;
        folder->AppendChild(file.release());
        Claim(known->units, claimed);
        // What is known of its unreadable bytes so far; reading the content tells exactly.
        entry->NoteKnownUnreadableBytes();
        if (OfferFind(*entry, observer))
            ++namedCount;
        m_sweepCounters.finds.store(namedCount, std::memory_order_relaxed);
    }
    return true;
}
