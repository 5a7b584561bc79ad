#include "cli/SaveSink.h"

#include <cctype>
#include <chrono>
#include <cstdio>

#include "cli/StatusLine.h"
#include "platform/Console.h"
#include "platform/StopEvent.h"

namespace {

// The question's text has a line break in the middle; one line reads better here.
std::string OneLine(std::string text)
{
    for (size_t at; (at = text.find(" \n")) != std::string::npos;)
        text.replace(at, 2, " ");
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

} // namespace

const char* SaveOutcomeText(SaveOutcome outcome)
{
    switch (outcome) {
    case SaveOutcome::Saved: return "saved";
    case SaveOutcome::Incomplete: return "incomplete";
    case SaveOutcome::Skipped: return "skipped";
    case SaveOutcome::NotAFile: return "not a file";
    case SaveOutcome::Failed: return "failed";
    case SaveOutcome::NotSaved: break;
    }
    return "not saved";
}

CSaveSink::CSaveSink(OverwritePolicy policy, CStatusLine& status)
    : m_policy(policy), m_status(status)
{
}

void CSaveSink::BeginFile(const std::string& name, uint64_t size, size_t index, size_t count)
{
    m_strName = name;
    m_nSize = size;
    m_nWritten = 0;
    m_nIndex = index;
    m_nCount = count;
    ShowProgress();
}

SaveOutcome CSaveSink::EndFile(SaveResult result)
{
    switch (result) {
    case SaveResult::Saved: return m_nWritten < m_nSize ? SaveOutcome::Incomplete : SaveOutcome::Saved;
    case SaveResult::Kept: return SaveOutcome::Skipped;
    case SaveResult::NotAFile: return SaveOutcome::NotAFile;
    case SaveResult::Failed: return SaveOutcome::Failed;
    case SaveResult::Stopped: break;
    }
    return SaveOutcome::NotSaved;
}

intptr_t CSaveSink::SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_SAVE_FILE_PROGRESS) {
        // The position arrives as the low 32 bits of the count; the count only grows.
        if (wParam == 1) {
            uint64_t low = static_cast<uint32_t>(lParam);
            uint64_t candidate = (m_nWritten & ~uint64_t(0xFFFFFFFF)) | low;
            if (candidate < m_nWritten)
                candidate += uint64_t(1) << 32;
            m_nWritten = candidate;
        }
        ShowProgress();
    }
    return 0;
}

int CSaveSink::MessageBox(const std::string& text, uint32_t style)
{
    if (style & MB_YESTOALLNO) {
        switch (m_policy) {
        case OverwritePolicy::Replace: return IDYESTOALL;
        case OverwritePolicy::Skip: return IDNO;
        case OverwritePolicy::Ask: break;
        }
        return AskOverwrite(OneLine(text));
    }
    m_status.Clear();
    std::fprintf(stderr, "snapmend-cli: error: cannot save %s: %s\n", m_strName.c_str(), OneLine(text).c_str());
    return IDOK;
}

int CSaveSink::AskOverwrite(const std::string& question)
{
    m_status.Clear();
    while (true) {
        std::fprintf(stderr, "%s [y]es / yes to [a]ll / [n]o: ", question.c_str());
        std::fflush(stderr);
        std::string line;
        if (!ReadAnswerLine(line)) {
            // No one to answer (end of input, or Ctrl-C): keep the existing file.
            std::fputs("\n", stderr);
            return IDNO;
        }
        std::string answer;
        for (char c : line)
            if (!std::isspace(static_cast<unsigned char>(c)))
                answer += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (answer == "y" || answer == "yes")
            return IDYES;
        if (answer == "a" || answer == "all" || answer == "yestoall")
            return IDYESTOALL;
        if (answer == "n" || answer == "no")
            return IDNO;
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
    int percent = m_nSize ? static_cast<int>(m_nWritten * 100 / m_nSize) : 100;
    std::snprintf(text, sizeof text, "saving %zu/%zu  %s  %d%%", m_nIndex + 1, m_nCount, m_strName.c_str(),
                  percent);
    m_status.Show(text);
}
