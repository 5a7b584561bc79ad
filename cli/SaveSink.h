// The owner of a batch of saves on the command line: it answers the overwrite question
// by the user's policy (or asks on the terminal), reports errors as one line each, and
// follows each file's progress.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/SaveBatch.h"

class CStatusLine;

enum class OverwritePolicy { Ask, Skip, Replace };

// What became of a find, as the JSON output names it: "saved", "incomplete" (the volume
// could not be read to its end), "skipped" (a file of the name stays), "not a file" (a
// link, folder or other non-file has the name), "failed", or "not saved" (stopped, or
// never reached: outcome null).
const char* SaveOutcomeText(const SaveOutcome* outcome, uint64_t findSize);

class CSaveSink : public ISaveBatchObserver {
public:
    CSaveSink(OverwritePolicy policy, CStatusLine& status);

    void OnFileStart(const CFSFile& find, size_t index, size_t count) override;
    void OnFileProgress(uint64_t bytesDone, uint64_t bytesTotal) override;
    OverwriteAnswer OnOverwrite(const std::string& name) override;
    void OnError(SaveReason reason, const std::string& text) override;
    void OnFileDone(const CFSFile& find, size_t index, const SaveOutcome& outcome) override;

private:
    OverwriteAnswer AskOverwrite(const std::string& question);
    void ShowProgress();

    OverwritePolicy m_policy;
    CStatusLine& m_status;
    std::string m_strName;
    uint64_t m_nSize = 0;
    uint64_t m_nWritten = 0;
    size_t m_nIndex = 0;
    size_t m_nCount = 0;
    std::chrono::steady_clock::time_point m_tLastShown;
};
