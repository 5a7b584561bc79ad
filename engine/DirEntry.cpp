/*
 * Gives the entries of the tree their texts for size, time, type, status and path, and walks the
 * tree to gather files. Paths are built by climbing the parent pointers, so an entry's parent and
 * driver must be set before it is asked for one. Status texts come from m_nStatus once the details
 * are loaded, but a file with unreadable bytes reports those first. Directories own their
 * children, so the file pointers that CollectFiles hands out last only as long as the tree.
 */
#include "engine/DirEntry.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "engine/Driver.h"
#include "engine/Localization.h"
#include "platform/LocalTime.h"
#include "platform/PathText.h"

namespace {

// The conversion to local time accepts 1970-01-01 00:00:00 to 3000-12-31 23:59:59 UTC.
constexpr int64_t LATEST_CONVERTIBLE_TIME = 32535215999;

// These defaults are what a refused time prints: zeros for the date and -1 for each part of the
// clock.
struct TimeFields {
    int year = 0, month = 0, day = 0;
    int hour = -1, minute = -1, second = -1;
};

TimeFields BreakDownLocal(int64_t time)
{
    TimeFields fields;
    if (time < 0 || time > LATEST_CONVERTIBLE_TIME)
        return fields;
    std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    if (!ToLocalTime(t, local))
        return fields;
    // The C library counts years from 1900 and months from 0, so 70 and 0 stand for January 1970.
    fields.year = local.tm_year + 1900;
    fields.month = local.tm_mon + 1;
    fields.day = local.tm_mday;
    fields.hour = local.tm_hour;
    fields.minute = local.tm_min;
    fields.second = local.tm_sec;
    return fields;
}

} // namespace

std::string FormatSizeText(uint64_t bytes, bool detailed)
{
    // Rounds down, except that a file of 1 to 1023 bytes shows as 1 KB so that it does not look
    // empty: 0 gives 0 KB, 500 gives 1 KB and 2047 gives 1 KB.
    uint64_t kilobytes = (bytes >= 1 && bytes <= 1023) ? 1 : bytes / 1024;
    char text[96];
    std::snprintf(text, sizeof text, "%" PRIu64 " KB", kilobytes);
    std::string result = text;
    if (detailed) {
        std::snprintf(text, sizeof text, " (%" PRIu64 " ", bytes);
        result += text;
        result += LoadLangString("IDS_FILE_PROERITIES_BYTES", "Bytes");
        result += ")";
    }
    return result;
}

std::string FormatTimeText(int64_t time, bool withTime)
{
    TimeFields f = BreakDownLocal(time);
    char text[64];
    if (withTime)
        std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                      f.minute, f.second);
    else
        std::snprintf(text, sizeof text, "%04d/%02d/%02d", f.year, f.month, f.day);
    return text;
}

bool CDirEntry::IsDirectory() const
{
    return dynamic_cast<const CDirectory*>(this) != nullptr;
}

std::string CDirEntry::GetType() const
{
    // A file of unknown kind falls back on its name: "a.tar.gz" gives "gz", and a name without a
    // dot gives an empty text.
    if (m_nTypeCode != FT_NONE || IsDirectory())
        return ExtensionText(m_nTypeCode);
    const size_t dot = m_strName.rfind('.');
    return dot == std::string::npos ? std::string() : m_strName.substr(dot + 1);
}

std::string CDirEntry::GetLocation() const
{
    return GetPathFrom(nullptr);
}

// The folder that holds the entry, from the top down, with the system's separator; the
// driver's root stands as its mount point (or device path), never as its own name.
std::string CDirEntry::GetPathFrom(const CDirEntry* stopAt) const
{
    // Climbs from the entry and puts each folder in front of the path, ending below stopAt. If
    // stopAt is not above the entry, the climb ends at the top of the tree instead.
    std::string path;
    const CDirEntry* e = this;
    for (;;) {
        if (e->m_pParent == stopAt)
            break;
        e = e->m_pParent;
        if (!e)
            break;
        // The root's text goes in as RootFolderText returns it, with no separator added here.
        if (e->m_pDriver && e->m_pDriver->m_pRoot == e)
            path.insert(0, e->m_pDriver->RootFolderText());
        else
            path.insert(0, e->m_strName + PATH_SEPARATOR);
    }
    return path;
}

std::string CDirEntry::GetFolderBelowRoot() const
{
    // The volume's own path, the same on every system; saving writes it with the
    // system's separator.
    std::string path;
    // Stops before the root, so its name is left out. An entry directly in the root gives an empty
    // text.
    for (const CDirEntry* e = m_pParent; e && !(e->m_pDriver && e->m_pDriver->m_pRoot == e); e = e->m_pParent)
        path.insert(0, e->m_strName + "/");
    return path;
}

FindOrigin CDirEntry::GetOrigin() const
{
    switch (m_nStatus) {
    case FILE_STATUS_EXIST: return FindOrigin::Existing;
    case FILE_STATUS_DELETED: return FindOrigin::Deleted;
    case FILE_STATUS_ORPHAN: return FindOrigin::Orphan;
    case FILE_STATUS_OVERWRITTEN: return FindOrigin::Overwritten;
    // Excellent, good and poor all land here, as does any value not listed above.
    default: return FindOrigin::Carved;
    }
}

uint64_t CDirEntry::GetSize()
{
    return m_nSize;
}

uint64_t CDirEntry::GetSizeOnDisk()
{
    return m_nSizeOnDisk;
}

std::string CDirEntry::GetSizeText(bool withBytes)
{
    if (IsDirectory())
        return {};
    // Uses the stored field and not the virtual GetSize, so overriding GetSize alone does not
    // change this text.
    return FormatSizeText(m_nSize, withBytes);
}

std::string CDirEntry::GetSizeOnDiskText(bool withBytes)
{
    if (IsDirectory())
        return {};
    return FormatSizeText(m_nSizeOnDisk, withBytes);
}

std::string CFSFile::GetStatusText()
{
    // Damage takes the place of the usual status, even for a deleted or orphan file. The base
    // version is called by its qualified name, because a plain call would come back here.
    const uint64_t unreadable = UnreadableBytes();
    if (unreadable == 0)
        return CDirEntry::GetStatusText();
    return FormatLangText(LoadLangString("IDS_FILE_PROERITIES_STATUS_DAMAGED", "Damaged: %s bytes unreadable"),
                          {std::to_string(unreadable)});
}

std::string CDirEntry::GetStatusText()
{
    // LoadDetails is virtual and runs before the status is read, so an override may still settle
    // m_nStatus. An override has to set m_bLoaded too, or it runs again at each call.
    if (!m_bLoaded)
        LoadDetails();
    switch (m_nStatus) {
    case FILE_STATUS_EXCELLENT:
        return LoadLangString("IDS_FILE_PROERITIES_STATUS_EXCELLENT", "Excellent");
    case FILE_STATUS_GOOD:
        return LoadLangString("IDS_FILE_PROERITIES_STATUS_GOOD", "Good");
    case FILE_STATUS_POOR:
        return LoadLangString("IDS_FILE_PROERITIES_STATUS_POOR", "Poor");
    case FILE_STATUS_DELETED:
        return LoadLangString("IDS_FILE_PROERITIES_STATUS_DELETED", "Deleted");
    case FILE_STATUS_ORPHAN:
        return LoadLangString("IDS_FILE_PROERITIES_STATUS_ORPHAN", "Orphan: its folder is lost");
    case FILE_STATUS_OVERWRITTEN:
        return LoadLangString("IDS_FILE_PROERITIES_STATUS_OVERWRITTEN",
                              "Overwritten: another file has used its space since");
    default:
        return LoadLangString("IDS_FILE_PROERITIES_STATUS_EXIST", "Existing");
    }
}

void CDirEntry::LoadDetails()
{
    m_bLoaded = true;
}

std::string CDirEntry::GetCreatedText() const
{
    return FormatTimeText(m_tCreated, true);
}

std::string CDirEntry::GetModifiedText() const
{
    return FormatTimeText(m_tModified, true);
}

std::string CDirEntry::GetAccessedText() const
{
    // An entry without a driver shows the date alone.
    if (!m_pDriver)
        return FormatTimeText(m_tAccessed, false);
    // The file systems keep an access time; the raw driver has none to show.
    if (m_pDriver->ShowsAccessTime())
        return FormatTimeText(m_tAccessed, true);
    return {};
}

// Destroying the children runs their own destructors, so the whole subtree goes with its folder.
CDirectory::~CDirectory()
{
    DestroyChildren();
}

// Appends to files without clearing it, which lets the recursion share one list. An entry that is
// neither a file nor a directory is passed over.
void CDirectory::CollectFiles(std::vector<CFSFile*>& files) const
{
    for (const auto& child : m_children) {
        if (auto* file = dynamic_cast<CFSFile*>(child.get()))
            files.push_back(file);
        else if (auto* folder = dynamic_cast<const CDirectory*>(child.get()))
            folder->CollectFiles(files);
    }
}

bool CDirectory::HoldsVolumeFolders(bool includeDeleted) const
{
    // LostFiles answers true even when it has no children.
    if (m_pDriver && m_pDriver->m_pLostFiles == this)
        return true;
    for (size_t i = 0; i < ChildCount(); ++i) {
        const CDirEntry* child = Child(i);
        // LostFiles does not count as a child, so a root holding nothing else gives false. Without
        // includeDeleted a deleted folder is passed over, while an orphan one still counts.
        if (child->IsDirectory() && (!m_pDriver || child != m_pDriver->m_pLostFiles) &&
            (includeDeleted || child->m_nStatus != FILE_STATUS_DELETED))
            return true;
    }
    return false;
}
