#include "engine/SaveBatch.h"

#include <algorithm>

#include "engine/DirEntry.h"
#include "engine/SaveFailure.h"
#include "platform/OutputFile.h"
#include "platform/PathText.h"
#include "platform/StopEvent.h"

size_t SaveBatchResult::Count(SaveResult result) const
{
    return size_t(std::count_if(outcomes.begin(), outcomes.end(),
                                [result](const SaveOutcome& outcome) { return outcome.result == result; }));
}

size_t SaveBatchResult::Count(SaveReason reason) const
{
    return size_t(std::count_if(outcomes.begin(), outcomes.end(),
                                [reason](const SaveOutcome& outcome) { return outcome.reason == reason; }));
}

bool SavesWithFolders(const std::vector<CFSFile*>& finds)
{
    return std::any_of(finds.begin(), finds.end(),
                       [](const CFSFile* find) { return find->GetOrigin() != FindOrigin::Carved; });
}

std::string FolderBelowDestination(const CFSFile& find)
{
    const std::string below = find.GetFolderBelowRoot();
    return find.GetOrigin() == FindOrigin::Overwritten ? "Overwritten/" + below : below;
}

std::string SavedFolder(const CFSFile& find, const std::string& folder, bool withFolders)
{
    if (!withFolders)
        return folder;
    return JoinedPath(folder, WithSystemSeparators(FolderBelowDestination(find)));
}

namespace {

// The folders of a find below the destination, those it made added to `made`; an outcome
// to report when they cannot be made.
bool MakeFindFolders(const CFSFile& find, const std::string& folder, ISaveObserver* observer, SaveOutcome& failure,
                     std::vector<std::string>& made)
{
    std::string reason, failedFolder;
    if (MakeSubfolders(folder, FolderBelowDestination(find), &reason, &failedFolder, &made))
        return true;
    const std::string text = SaveFailureText(SavedFolder(find, folder, true) + find.GetName(), reason);
    if (observer)
        observer->OnError(SaveReason::CannotCreate, text);
    failure = SaveOutcome{SaveResult::Failed, SaveReason::CannotCreate, text, 0, failedFolder + ": " + reason};
    return false;
}

} // namespace

SaveBatchResult SaveBatch(const std::vector<CFSFile*>& finds, const std::string& folder, bool replaceAll,
                          ISaveBatchObserver* observer)
{
    SaveBatchResult batch;
    const bool withFolders = SavesWithFolders(finds);
    std::vector<std::string> madeFolders;
    for (size_t i = 0; i < finds.size() && !StopRequested(); ++i) {
        CFSFile& find = *finds[i];
        if (observer)
            observer->OnFileStart(find, i, finds.size());
        SaveOutcome outcome;
        if (!withFolders || MakeFindFolders(find, folder, observer, outcome, madeFolders))
            outcome = find.SaveTo(SavedFolder(find, folder, withFolders), false, observer, &replaceAll);
        batch.outcomes.push_back(outcome);
        if (observer)
            observer->OnFileDone(find, i, outcome);
        // A folder that refused bytes refuses the next file as well.
        if (outcome.reason == SaveReason::CannotWrite) {
            batch.writeRefused = true;
            break;
        }
    }
    // A find that failed or was stopped leaves no empty folder behind that the batch made
    // for it; folders that were there before, or that hold anything, stay.
    RemoveEmptySubfolders(folder, madeFolders);
    return batch;
}
