// Pieces shared by the FAT and NTFS driver tests: crafted sparse images, a file that
// records its writes, and a find's content and the finds of a driver. Fixtures and byte
// helpers come from tests/support.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/DirEntry.h"
#include "engine/Driver.h"
#include "platform/OutputFile.h"
#include "tests/TestFolders.h"
#include "tests/support/Bytes.h"
#include "tests/support/Fixtures.h"

// Lines of a small text file (the names of the deleted pictures).
inline std::vector<std::string> ReadLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// A sparse image file of `size` bytes with `pieces` written at their offsets.
struct ImagePiece {
    uint64_t offset;
    Bytes bytes;
};
inline void WriteSparseImage(const std::filesystem::path& path, uint64_t size, const std::vector<ImagePiece>& pieces)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const auto& piece : pieces) {
            out.seekp(std::streamoff(piece.offset));
            out.write(reinterpret_cast<const char*>(piece.bytes.data()), std::streamsize(piece.bytes.size()));
        }
    }
    std::filesystem::resize_file(path, size);
}

// A CFile that keeps every byte and the size of every write.
class CVectorFile : public CFile {
public:
    void Write(const void* data, size_t bytes) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + bytes);
        m_writes.push_back(bytes);
    }
    uint64_t Length() const override { return m_bytes.size(); }

    Bytes m_bytes;
    std::vector<size_t> m_writes;
};

// The whole content of a find, read without an observer.
inline Bytes ReadContentOf(CFSFile& file)
{
    CVectorFile out;
    file.ReadContent(out);
    return out.m_bytes;
}

// The finds in LostFiles, as files.
inline std::vector<CFSFile*> Finds(CLogicalDriver& driver)
{
    std::vector<CFSFile*> files;
    if (!driver.m_pLostFiles)
        return files;
    for (size_t i = 0; i < driver.m_pLostFiles->ChildCount(); ++i)
        if (auto* file = dynamic_cast<CFSFile*>(driver.m_pLostFiles->Child(i)))
            files.push_back(file);
    return files;
}

// Every file of the driver's tree, in its folders and in the synthetic ones.
inline std::vector<CFSFile*> AllFiles(const CLogicalDriver& driver)
{
    std::vector<CFSFile*> files;
    if (driver.m_pRoot)
        driver.m_pRoot->CollectFiles(files);
    return files;
}

// "DCIM/100MSDCF/DSC00001.JPG", "LostFiles/IMAGE_1.JPG".
inline std::string PathOf(const CFSFile& file)
{
    return file.GetFolderBelowRoot() + file.GetName();
}
