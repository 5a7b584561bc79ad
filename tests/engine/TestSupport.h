// Small helpers shared by the engine tests: an observer that records what it is told and
// answers by script, byte patterns, and a private temporary folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/SaveBatch.h"
#include "engine/ScanObserver.h"
#include "tests/TestFolders.h"

struct ScanProgressEvent {
    ScanPhase phase;
    uint64_t unitsDone;
    uint64_t unitsTotal;
    bool operator==(const ScanProgressEvent&) const = default;
};

struct SaveError {
    SaveReason reason;
    std::string text;
    bool operator==(const SaveError&) const = default;
};

// Records what a sweep or a save reports, and answers by script.
class CRecordingObserver : public IScanObserver, public ISaveBatchObserver {
public:
    void OnProgress(ScanPhase phase, uint64_t unitsDone, uint64_t unitsTotal) override
    {
        m_progress.push_back({phase, unitsDone, unitsTotal});
    }
    FindVerdict OnFound(CFSFile& find, CFindBytes&) override
    {
        m_found.push_back(&find);
        return !m_onFound || m_onFound(&find) ? FindVerdict::Accepted : FindVerdict::Rejected;
    }
    void OnFileProgress(uint64_t bytesDone, uint64_t bytesTotal) override
    {
        m_fileProgress.push_back({bytesDone, bytesTotal});
        if (m_onFileProgress)
            m_onFileProgress(bytesDone);
    }
    OverwriteAnswer OnOverwrite(const std::string& name) override
    {
        m_questions.push_back(name);
        return m_answers.empty() ? OverwriteAnswer::Yes : m_answers[(m_questions.size() - 1) % m_answers.size()];
    }
    void OnError(SaveReason reason, const std::string& text) override { m_errors.push_back({reason, text}); }

    // The positions the file progress went through (bytes written), in order.
    std::vector<uint64_t> FilePositions() const
    {
        std::vector<uint64_t> positions;
        for (const auto& [done, total] : m_fileProgress)
            positions.push_back(done);
        return positions;
    }

    std::vector<ScanProgressEvent> m_progress;
    std::vector<CFSFile*> m_found;
    std::function<bool(CFSFile*)> m_onFound;
    std::vector<std::pair<uint64_t, uint64_t>> m_fileProgress;
    std::function<void(uint64_t bytesDone)> m_onFileProgress;
    std::vector<OverwriteAnswer> m_answers;
    std::vector<std::string> m_questions;
    std::vector<SaveError> m_errors;
};

inline std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed = 7)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(generator());
    return bytes;
}

// A fresh folder below the system's temporary folder, removed with the object.
class CTempFolder {
public:
    CTempFolder()
    {
        m_path = MakeUniqueFolder(std::filesystem::temp_directory_path(), "snapmend-test-");
    }
    ~CTempFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
