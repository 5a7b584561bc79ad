// Small helpers shared by the engine tests: a sink that records what it is sent and
// answers by script, byte patterns, and a private temporary folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/WindowSink.h"
#include "tests/TestFolders.h"

struct SentMessage {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const SentMessage&) const = default;
};

class CRecordingSink : public IWindowSink {
public:
    bool IsWindow() const override { return m_bWindow; }
    intptr_t SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        m_messages.push_back({message, wParam, lParam});
        if (m_onMessage)
            m_onMessage(m_messages.back());
        return 0;
    }
    int MessageBox(const std::string& text, uint32_t style) override
    {
        m_boxes.push_back(text);
        m_styles.push_back(style);
        return m_answers.empty() ? IDOK : m_answers[(m_boxes.size() - 1) % m_answers.size()];
    }
    bool OnFoundFile(CFSFile* file, uint8_t*) override
    {
        m_found.push_back(file);
        return m_onFound ? m_onFound(file) : true;
    }

    // Messages of one kind, in order.
    std::vector<SentMessage> Sent(uint32_t message) const
    {
        std::vector<SentMessage> result;
        for (const auto& m : m_messages)
            if (m.message == message)
                result.push_back(m);
        return result;
    }

    bool m_bWindow = true;
    std::vector<int> m_answers;
    std::function<void(const SentMessage&)> m_onMessage;
    std::function<bool(CFSFile*)> m_onFound;
    std::vector<SentMessage> m_messages;
    std::vector<std::string> m_boxes;
    std::vector<uint32_t> m_styles;
    std::vector<CFSFile*> m_found;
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
