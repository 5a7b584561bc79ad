// Saving a find, in plain types: what the saver asks and reports while it writes, and
// what became of the find. The save page turns these into its bars, questions and
// message boxes; the command line into its status line, prompts and error lines.
#pragma once

#include <cstdint>
#include <string>

class CFSFile;

// The answer to "a file of this name is there already: replace it?".
enum class OverwriteAnswer { Yes, YesToAll, No };

enum class SaveResult {
    Saved,     // written and given its name (fewer bytes than the find's size when the
               // volume could not be read to the end)
    Skipped,   // left alone: its name is taken (see the reason)
    Failed,    // could not be written (see the reason); nothing is left under its name
    Stopped,   // a stop request came first; nothing is left under its name
};

// Why a find was skipped or failed.
enum class SaveReason {
    None,
    KeptExisting,    // skipped: a file of that name stays (the answer No, or nobody to ask)
    NameNotAFile,    // skipped: a link, folder, pipe or device has the name
    CannotCreate,    // failed: the file could not be made (the folder is missing, no rights)
    CannotWrite,     // failed: the disk refused bytes (full, gone); later saves fail too
};

struct SaveOutcome {
    SaveResult result = SaveResult::Failed;
    SaveReason reason = SaveReason::None;
    std::string reasonText;      // for the user; empty for a find saved, kept or stopped
    uint64_t bytesWritten = 0;   // of the content, for a saved find
    // For a file that could not be made or written: the system's own words (for a write,
    // "<file's path>: <reason>"), for a log or the command line.
    std::string systemText;
};

class ISaveObserver {
public:
    virtual ~ISaveObserver() = default;

    // The content of the file being saved: bytes written so far of its size, from 0.
    virtual void OnFileProgress(uint64_t bytesDone, uint64_t bytesTotal)
    {
        (void)bytesDone;
        (void)bytesTotal;
    }

    // A file of this name is in the folder (and "yes to all" has not been given): replace
    // it? Without an observer nobody is asked and the file stays.
    virtual OverwriteAnswer OnOverwrite(const std::string& name)
    {
        (void)name;
        return OverwriteAnswer::No;
    }

    // A find could not be saved, or its name is held by something that is not a file.
    virtual void OnError(SaveReason reason, const std::string& text)
    {
        (void)reason;
        (void)text;
    }
};
