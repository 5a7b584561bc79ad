// One batch of saves into one folder, for the command line and the save page alike: the
// finds in order, a "yes to all" holding for the rest of the batch, and a stop request or
// a folder that refuses bytes ending it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/SaveObserver.h"

class ISaveBatchObserver : public ISaveObserver {
public:
    // Before a find is saved: its place in the batch.
    virtual void OnFileStart(const CFSFile& find, size_t index, size_t count)
    {
        (void)find;
        (void)index;
        (void)count;
    }
    // After: what became of it.
    virtual void OnFileDone(const CFSFile& find, size_t index, const SaveOutcome& outcome)
    {
        (void)find;
        (void)index;
        (void)outcome;
    }
};

struct SaveBatchResult {
    // One per find the batch came to, in the finds' order; a stop or a refused write ends
    // it early.
    std::vector<SaveOutcome> outcomes;
    // It ended because the folder stopped taking bytes (a full disk, a vanished folder).
    bool writeRefused = false;

    size_t Count(SaveResult result) const;
    size_t Count(SaveReason reason) const;
};

// Saves each find (none null) into `folder`, joined with the find's name as it is. When the
// batch holds files known by name, each find keeps its folders below the root: a file of
// the card as DCIM/100CANON/IMG_0001.JPG, a carved one as LostFiles/IMAGE_1.JPG; a batch
// of carved finds alone goes straight into the folder. With replaceAll an existing file is
// replaced without a question from the start.
SaveBatchResult SaveBatch(const std::vector<CFSFile*>& finds, const std::string& folder, bool replaceAll,
                          ISaveBatchObserver* observer);

// Whether a batch of these finds keeps their folders (it holds a file known by name).
bool SavesWithFolders(const std::vector<CFSFile*>& finds);
// The folder a find of such a batch is saved into: `folder` itself, or with the find's
// folders below the root.
std::string SavedFolder(const CFSFile& find, const std::string& folder, bool withFolders);
