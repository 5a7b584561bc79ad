#include "engine/SaveBatch.h"

#include <algorithm>

#include "engine/DirEntry.h"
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

SaveBatchResult SaveBatch(const std::vector<CFSFile*>& finds, const std::string& folder, bool replaceAll,
                          ISaveBatchObserver* observer)
{
    SaveBatchResult batch;
    for (size_t i = 0; i < finds.size() && !StopRequested(); ++i) {
        CFSFile& find = *finds[i];
        if (observer)
            observer->OnFileStart(find, i, finds.size());
        const SaveOutcome outcome = find.SaveTo(folder, false, observer, &replaceAll);
        batch.outcomes.push_back(outcome);
        if (observer)
            observer->OnFileDone(find, i, outcome);
        // A folder that refused bytes refuses the next file as well.
        if (outcome.reason == SaveReason::CannotWrite) {
            batch.writeRefused = true;
            break;
        }
    }
    return batch;
}
