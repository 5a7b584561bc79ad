/*
 * Follows a save through callbacks, showing progress on the status line and writing errors,
 * warnings and questions to stderr. OnFileStart has to come first for each file, because progress
 * and error messages use the name, size and position it stores. The status line is cleared before
 * other text is printed, so that the two do not mix. Overwrite questions are answered from the
 * policy, and only Ask turns to the user.
 */
#include "cli/SaveSink.h"

#include <cctype>
#include <chrono>
#include <cstdio>

#include "cli/StatusLine.h"
#include "engine/DirEntry.h"
#include "platform/Console.h"
#include "platform/StopEvent.h"

namespace {

// A text with a line break in the middle (a translated one may have one): one line reads
// better here.
std::string OneLine(std::string text)
{
    // Space and break are replaced together first, so "a \nb" becomes "a b" with a single space.
    // The loop below handles the breaks that have no space before them.
    for (size_t at; (at = text.find(" \n")) != std::string::npos;)
        text.replace(at, 2, " ");
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

} // namespace

// A null outcome means there is no result for the find, and it reads the same as a stopped save.
const char* SaveOutcomeText(const SaveOutcome* outcome, uint64_t findSize)
{
    if (!outcome)
        return "not saved";
    switch (outcome->result) {
    // Saved alone does not mean complete: 4,096 bytes written of a 10,000-byte find reads
    // "incomplete".
    case SaveResult::Saved: return outcome->bytesWritten < findSize ? "incomplete" : "saved";
    case SaveResult::Skipped: return outcome->reason == SaveReason::NameNotAFile ? "not a file" : "skipped";
    case SaveResult::Failed: return "failed";
    case SaveResult::Stopped: break;
    }
    return "not saved";
}

CSaveSink::CSaveSink(OverwritePolicy policy, CStatusLine& status)
    : m_policy(policy), m_status(status)
{
}

void CSaveSink::OnFileStart(const CFSFile& find, size_t index, size_t count)
{
    // Kept as a copy because OnError is not given the find.
    m_strName = find.GetName();
    m_nSize = find.m_nSize;
    // Zero also makes ShowProgress skip its time limit, so each new file is drawn at once.
    m_nWritten = 0;
    m_nIndex = index;
    m_nCount = count;
    ShowProgress();
}

void CSaveSink::OnFileProgress(uint64_t bytesDone, uint64_t)
{
    m_nWritten = bytesDone;
    ShowProgress();
}

OverwriteAnswer CSaveSink::OnOverwrite(const std::string& name)
{
    switch (m_policy) {
    case OverwritePolicy::Replace: return OverwriteAnswer::YesToAll;
    case OverwritePolicy::Skip: return OverwriteAnswer::No;
    case OverwritePolicy::Ask: break;
    }
    return AskOverwrite("This folder already contains a file called '" + name +
                        "' Would you like to replace the existing file?");
}

void CSaveSink::OnError(SaveReason reason, const std::string& text)
{
    // A refused write is told with the system's words once the save has ended (OnFileDone).
    if (reason == SaveReason::CannotWrite)
        return;
    m_status.Clear();
    std::fprintf(stderr, "snapmend-cli: error: cannot save %s: %s\n", m_strName.c_str(), OneLine(text).c_str());
}

void CSaveSink::OnFileDone(const CFSFile& find, size_t, const SaveOutcome& outcome)
{
    if (outcome.reason == SaveReason::CannotWrite) {
        m_status.Clear();
        std::fprintf(stderr, "snapmend-cli: error: cannot write %s\n", outcome.systemText.c_str());
    }
    // The same test that makes SaveOutcomeText say "incomplete".
    if (outcome.result == SaveResult::Saved && outcome.bytesWritten < find.m_nSize) {
        m_status.Clear();
        std::fprintf(stderr, "snapmend-cli: warning: %s could not be read to its end; the saved copy is shorter\n",
                     find.GetName().c_str());
    }
}

OverwriteAnswer CSaveSink::AskOverwrite(const std::string& question)
{
    m_status.Clear();
    // Asks again after an empty or unknown answer; only a recognised one or the end of input
    // leaves the loop.
    while (true) {
        std::fprintf(stderr, "%s [y]es / yes to [a]ll / [n]o: ", question.c_str());
        std::fflush(stderr);
        std::string line;
        if (!ReadAnswerLine(line)) {
            // No one to answer (end of input, or Ctrl-C): keep the existing file.
            std::fputs("\n", stderr);
            return OverwriteAnswer::No;
        }
        std::string answer;
        // Spaces and case are dropped, so "Yes to All" is compared as "yestoall". The casts are
        // needed because isspace and tolower are undefined for negative char values.
        for (char c : line)
            if (!std::isspace(static_cast<unsigned char>(c)))
                answer += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (answer == "y" || answer == "yes")
            return OverwriteAnswer::Yes;
        if (answer == "a" || answer == "all" || answer == "yestoall")
            return OverwriteAnswer::YesToAll;
        if (answer == "n" || answer == "no")
            return OverwriteAnswer::No;
    }
}

void CSaveSink::ShowProgress()
{
    if (!m_status.IsLive())
        return;
    // Redrawn a few times a second, not after every chunk.
    auto now = std::chrono::steady_clock::now();
    if (m_nWritten != 0 && now - m_tLastShown < std::chrono::milliseconds(100))
        return;
    m_tLastShown = now;
    char text[160];
    // An empty find counts as 100, which avoids dividing by zero; 3,000 of 4,000 bytes gives 75.
    int percent = m_nSize ? static_cast<int>(m_nWritten * 100 / m_nSize) : 100;
    // The index counts from 0, so the first of 12 files shows as 1/12.
    std::snprintf(text, sizeof text, "saving %zu/%zu  %s  %d%%", m_nIndex + 1, m_nCount, m_strName.c_str(),
                  percent);
    m_status.Show(text);
}
