// Saving a find: settle the target name, ask before replacing, stream the content into a
// new file beside the name and give it the name once complete.
#include <initializer_list>
#include <string>

#include "engine/DirEntry.h"
#include "engine/Localization.h"
#include "engine/OutputFile.h"
#include "engine/WindowSink.h"
#include "platform/PathText.h"
#include "platform/SystemError.h"

namespace {

// The texts may come from a language file, so they are never used as printf formats:
// each "%s" takes the next value, "%%" stands for a percent sign, nothing else is special.
std::string FormatText(const std::string& pattern, std::initializer_list<std::string> values)
{
    std::string text;
    auto value = values.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == 's' && value != values.end()) {
                text += *value++;
                ++i;
                continue;
            }
            if (pattern[i + 1] == '%') {
                text += '%';
                ++i;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}

// Cut to at most `limit` characters (not bytes: a translated text with accents takes
// more bytes than characters), never inside a UTF-8 sequence.
std::string Truncated(std::string text, size_t limit)
{
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;   // a continuation byte of the character before
        if (characters == limit) {
            text.resize(i);
            break;
        }
        ++characters;
    }
    return text;
}

// "a symbolic link", "a folder", ...: what holds a name, for the refusal below.
std::string KindText(EntryKind kind)
{
    switch (kind) {
    case EntryKind::Link: return LoadLangString("IDS_ENTRY_LINK", "a symbolic link");
    case EntryKind::Folder: return LoadLangString("IDS_ENTRY_FOLDER", "a folder");
    case EntryKind::Pipe: return LoadLangString("IDS_ENTRY_PIPE", "a named pipe (FIFO)");
    case EntryKind::Device: return LoadLangString("IDS_ENTRY_DEVICE", "a device");
    case EntryKind::Socket: return LoadLangString("IDS_ENTRY_SOCKET", "a socket");
    case EntryKind::None:
    case EntryKind::File:
    case EntryKind::Other: break;
    }
    return LoadLangString("IDS_ENTRY_OTHER", "an entry");
}

// An error box for the owner, when there is one to show it.
void ShowError(IWindowSink* owner, const std::string& text)
{
    if (!text.empty() && owner && owner->IsWindow())
        owner->MessageBox(Truncated(text, 511), MB_OK | MB_ICONEXCLAMATION);
}

SaveResult RefuseNotAFile(IWindowSink* owner, EntryKind kind, const std::string& name)
{
    const std::string pattern = LoadLangString(
        "IDS_FILE_NOT_REGULAR",
        "This folder already contains %s called '%s', not a file. It was left as it is, and the find was not saved.");
    ShowError(owner, FormatText(pattern, {KindText(kind), name}));
    return SaveResult::NotAFile;
}

} // namespace

bool CFSFile::SaveTo(const std::string& path, bool pathIsComplete, IWindowSink* owner, bool* replaceAll)
{
    const SaveResult result = SaveFile(path, pathIsComplete, owner, replaceAll);
    return result == SaveResult::Saved || result == SaveResult::Kept;
}

SaveResult CFSFile::SaveFile(const std::string& path, bool pathIsComplete, IWindowSink* owner, bool* replaceAll)
{
    bool localReplaceAll = false;
    if (!replaceAll)
        replaceAll = &localReplaceAll;

    const std::string target = pathIsComplete ? path : path + m_strName;
    const std::string question = LoadLangString(
        "IDS_FILE_OVERWRITE",
        "This folder already contains a file called '%s' \nWould you like to replace the existing file?");

    // Every name below is looked at and written in the folder held open here.
    size_t slash = target.size();
    while (slash > 0 && !IsPathSeparator(target[slash - 1]))
        --slash;
    const std::string folderPath = target.substr(0, slash);
    const std::string name = target.substr(slash);
    COutputFolder folder;
    std::string errorText;
    if (!folder.Open(Utf8Path(folderPath), &errorText)) {
        ShowError(owner, errorText);
        return SaveResult::Failed;
    }
    if (name.empty()) {
        ShowError(owner, SystemErrorText(SystemErrorFor(CommonError::IsAFolder)));
        return SaveResult::Failed;
    }

    // Only a plain file is ever replaced, and only as a directory entry: a link (even a
    // dangling one), a folder, a pipe or a device under the name stays as it is.
    const EntryKind existing = folder.KindOf(name);
    if (existing != EntryKind::None && existing != EntryKind::File)
        return RefuseNotAFile(owner, existing, name);
    if (existing == EntryKind::File && !*replaceAll) {
        if (!owner || !owner->IsWindow())
            return SaveResult::Kept;   // nobody to ask: the existing file stays
        const std::string text = Truncated(FormatText(question, {m_strName}), 259);
        const int answer = owner->MessageBox(text, MB_YESTOALLNO | MB_ICONEXCLAMATION);
        if (answer == IDNO)
            return SaveResult::Kept;
        if (answer == IDYESTOALL)
            *replaceAll = true;
    }

    // A ".part" of this name is what a save cut short by the end of the process left
    // behind: it goes (only its entry, should it be a link). Anything else there stays.
    const std::string partName = PartFileName(name);
    const EntryKind part = folder.KindOf(partName);
    if (part == EntryKind::File || part == EntryKind::Link)
        folder.Remove(partName);
    else if (part != EntryKind::None)
        return RefuseNotAFile(owner, part, partName);

    CDiskFile file;
    if (!file.Create(folder, name, target, &errorText)) {
        ShowError(owner, errorText);
        return SaveResult::Failed;
    }
    // A failed write raises CFileException, which leaves through here to the caller; the
    // file's destructor removes the ".part" file on the way.
    if (!ReadContent(file, owner, replaceAll))
        return SaveResult::Stopped;   // the ".part" file goes with `file`
    file.Commit(existing == EntryKind::File);
    return SaveResult::Saved;
}
