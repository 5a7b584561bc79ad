// The fixture of the saving tests: a raw drive in memory with three finds, and a private
// save folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "carving/VirtualDriver.h"
#include "platform/MemoryDevice.h"
#include "platform/OutputFile.h"
#include "platform/StopEvent.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

// Lets a saving test compare what lands on disk with the drive bytes it came from. SetUp builds
// the device from m_bytes and hangs three entries under the lost files; Find then fetches one by
// index, and Content cuts the same range straight out of m_bytes instead of reading the device.
// ReadText and WriteText open files in binary mode, so no line-end translation can disturb the
// comparison.
inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, sorted.
inline std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SaveToTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bytes = RandomBytes(64 * 512, 11);
        m_driver = std::make_unique<CVirtualDriver>();
        DriveInfo info;
        info.totalSectors = 64;
        m_driver->AttachPhysicalDrive(std::make_shared<CMemoryDevice>(m_bytes), info);
        ASSERT_TRUE(m_driver->Open(DRIVE_FIXED, "Card", true));
        // The finds start at units 4, 14 and 24 and hold 1300, 1301 and 1302 bytes: three sectors
        // each, the last partly used, with no overlap.
        for (int i = 0; i < 3; ++i)
            AddFind(4 + i * 10, 1300 + i);
        m_folder = m_tmp.Path().string() + "/";
    }
    // The stop event is global, so one signalled by a test must not outlive it.
    void TearDown() override { g_hStopEvent.Reset(); }

    CVirtualFile* AddFind(uint64_t unit, uint64_t size)
    {
        auto* file = new CVirtualFile;
        file->m_pDriver = m_driver.get();
        file->m_pParent = m_driver->m_pLostFiles;
        // Counted before the append, so the first find is IMAGE_1.JPG at index 0.
        file->m_strName = "IMAGE_" + std::to_string(m_driver->m_pLostFiles->ChildCount() + 1) + ".JPG";
        file->m_nSize = size;
        file->m_extents = {m_driver->UnitRunExtent(static_cast<uint32_t>(unit), size)};
        m_driver->m_pLostFiles->AppendChild(file);
        return file;
    }
    CVirtualFile* Find(size_t i) { return static_cast<CVirtualFile*>(m_driver->m_pLostFiles->Child(i)); }
    std::string Content(size_t i)
    {
        CVirtualFile* f = Find(i);
        // Holds only while a find is one unbroken run of 512-byte units, as AddFind makes it.
        return std::string(m_bytes.begin() + f->GetFirstUnit() * 512, m_bytes.begin() + f->GetFirstUnit() * 512 + f->m_nSize);
    }

    std::vector<uint8_t> m_bytes;
    std::unique_ptr<CVirtualDriver> m_driver;
    CTempFolder m_tmp;
    std::string m_folder;
};

