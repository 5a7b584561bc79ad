// The owner of a batch of saves on the command line: it answers the overwrite question
// by the user's policy (or asks on the terminal), reports errors as one line each, and
// follows each file's progress.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/DirEntry.h"
#include "engine/WindowSink.h"

class CStatusLine;

enum class OverwritePolicy { Ask, Skip, Replace };

// What happened to one find of the batch. NotAFile: a link, folder or other non-file has
// its name in the save folder and was left alone.
enum class SaveOutcome { NotSaved, Saved, Incomplete, Skipped, NotAFile, Failed };
const char* SaveOutcomeText(SaveOutcome outcome);

class CSaveSink : public IWindowSink {
public:
    CSaveSink(OverwritePolicy policy, CStatusLine& status);

    // Before each file: its name (for questions and errors), size, and place in the batch.
    void BeginFile(const std::string& name, uint64_t size, size_t index, size_t count);
    // After the save returned: what became of the file.
    SaveOutcome EndFile(SaveResult result);

    intptr_t SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    int MessageBox(const std::string& text, uint32_t style) override;

private:
    int AskOverwrite(const std::string& question);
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
