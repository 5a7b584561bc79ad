// Saving a find: settle the target name, ask before replacing, stream the content into a
// new file beside the name and give it the name once complete.
#include <string>

#include "engine/DirEntry.h"
#include "engine/Localization.h"
#include "engine/SaveFailure.h"
#include "engine/SaveObserver.h"
#include "platform/OutputFile.h"
#include "platform/PathText.h"
#include "platform/SystemError.h"

namespace {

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

std::string NotAFileText(EntryKind kind, const std::string& name)
{
    const std::string pattern = LoadLangString(
        "IDS_FILE_NOT_REGULAR",
        "This folder already contains %s called '%s', not a file. It was left as it is, and the find was not saved.");
    return FormatLangText(pattern, {KindText(kind), name});
}

// A find that is not saved, told to the observer when there is something to tell.
SaveOutcome NotSaved(ISaveObserver* observer, SaveResult result, SaveReason reason, std::string text,
                     std::string systemText = {})
{
    if (observer && !text.empty())
        observer->OnError(reason, text);
    return SaveOutcome{result, reason, std::move(text), 0, std::move(systemText)};
}

} // namespace

SaveOutcome CFSFile::SaveTo(const std::string& path, bool pathIsComplete, ISaveObserver* observer, bool* replaceAll)
{
    bool localReplaceAll = false;
    if (!replaceAll)
        replaceAll = &localReplaceAll;

    const std::string target = pathIsComplete ? path : path + m_strName;

    // Every name below is looked at and written in the folder held open here.
    size_t slash = target.size();
    while (slash > 0 && !IsPathSeparator(target[slash - 1]))
        --slash;
    const std::string folderPath = target.substr(0, slash);
    const std::string name = target.substr(slash);
    COutputFolder folder;
    std::string errorText;
    if (!folder.Open(Utf8Path(folderPath), &errorText))
        return NotSaved(observer, SaveResult::Failed, SaveReason::CannotCreate, SaveFailureText(target, errorText),
                        errorText);
    if (name.empty())
        return NotSaved(observer, SaveResult::Failed, SaveReason::CannotCreate,
                        SystemErrorText(SystemErrorFor(CommonError::IsAFolder)));

    // Only a plain file is ever replaced, and only as a directory entry: a link (even a
    // dangling one), a folder, a pipe or a device under the name stays as it is.
    const EntryKind existing = folder.KindOf(name);
    if (existing != EntryKind::None && existing != EntryKind::File)
        return NotSaved(observer, SaveResult::Skipped, SaveReason::NameNotAFile, NotAFileText(existing, name));
    if (existing == EntryKind::File && !*replaceAll) {
        // Nobody to ask: the existing file stays.
        const OverwriteAnswer answer = observer ? observer->OnOverwrite(m_strName) : OverwriteAnswer::No;
        if (answer == OverwriteAnswer::No)
            return SaveOutcome{SaveResult::Skipped, SaveReason::KeptExisting, {}, 0, {}};
        if (answer == OverwriteAnswer::YesToAll)
            *replaceAll = true;
    }

    // A ".part" of this name is what a save cut short by the end of the process left
    // behind: it goes (only its entry, should it be a link). Anything else there stays.
    const std::string partName = PartFileName(name);
    const EntryKind part = folder.KindOf(partName);
    if (part == EntryKind::File || part == EntryKind::Link)
        folder.Remove(partName);
    else if (part != EntryKind::None)
        return NotSaved(observer, SaveResult::Skipped, SaveReason::NameNotAFile, NotAFileText(part, partName));

    CDiskFile file;
    if (!file.Create(folder, name, target, &errorText))
        return NotSaved(observer, SaveResult::Failed, SaveReason::CannotCreate, SaveFailureText(target, errorText),
                        errorText);
    try {
        if (!ReadContent(file, observer))
            return SaveOutcome{SaveResult::Stopped, SaveReason::None, {}, 0, {}};   // the ".part" file goes with `file`
        file.Commit(existing == EntryKind::File);
    } catch (const CFileException& failure) {
        // A write the disk refused (a full disk, a vanished folder): nothing is left under
        // the name, and the next file would fail the same way.
        return NotSaved(observer, SaveResult::Failed, SaveReason::CannotWrite,
                        SaveFailureText(failure.Path(), failure.Reason()), failure.what());
    }
    return SaveOutcome{SaveResult::Saved, SaveReason::None, {}, file.Length(), {}};
}
