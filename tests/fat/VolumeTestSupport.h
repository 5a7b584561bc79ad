// Pieces shared by the FAT and NTFS driver tests: the images the fixture scripts make
// with the real tools, crafted sparse images, and a file that records its writes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/DirEntry.h"
#include "engine/Driver.h"
#include "engine/OutputFile.h"
#include "tests/TestFolders.h"

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Bytes bytes(in ? size_t(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

// The folder a fixture script fills, made once per build tree. Tests run in parallel
// processes: the script writes into a private folder that is then renamed into place,
// and whoever loses that race throws its copy away.
inline std::filesystem::path MakeFixtures(const std::filesystem::path& target, const std::string& script)
{
    if (std::filesystem::exists(target / "ready"))
        return target;
    std::filesystem::create_directories(target.parent_path());
    const std::filesystem::path scratch = MakeUniqueFolder(target.parent_path(), target.filename().string() + ".");
    const std::string command = "bash '" + script + "' '" + scratch.string() + "' >/dev/null";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error(script + " failed (are dosfstools, mtools, ntfs-3g and ImageMagick installed?)");
    std::error_code error;
    std::filesystem::rename(scratch, target, error);
    if (error)
        std::filesystem::remove_all(scratch, error);
    if (!std::filesystem::exists(target / "ready"))
        throw std::runtime_error("the fixtures did not appear");
    return target;
}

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

inline void PutLE16(Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); }
inline void PutLE32(Bytes& b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i)); }
inline void PutLE64(Bytes& b, size_t at, uint64_t v) { for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (8 * i)); }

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

// The whole content of a find, read without a sink.
inline Bytes ReadContentOf(CFSFile& file)
{
    CVectorFile out;
    file.ReadContent(out, nullptr, nullptr);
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
