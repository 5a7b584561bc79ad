/*
 * Finds the version text in an ELF file by reading it as plain data. ReadEmbeddedVersion checks
 * the identification bytes, which also fix the field widths and the byte order of the CFieldReader
 * used from then on. It tries the note sections first and the note segments after them; each area
 * goes through searchArea, which bounds and loads it, to FindNote, which walks its notes. The
 * first well-formed version found ends the search.
 */
#include "update/VersionNote.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

namespace {

// Only the headers and note areas are read; a note area larger than this is not ours.
constexpr std::uint64_t MAX_NOTE_AREA = 64 * 1024;
// ELF numbers section types and segment types separately, so a note is 7 in sh_type but 4 in
// p_type.
constexpr unsigned SHT_NOTE_TYPE = 7;
constexpr unsigned PT_NOTE_TYPE = 4;

// Reads little- or big-endian fields from a byte buffer, as the file's header says.
class CFieldReader {
public:
    explicit CFieldReader(bool bigEndian) : m_bBigEndian(bigEndian) {}

    // Does no bounds check: the caller must make sure that offset + width lies within bytes, and
    // width may be at most 8. The bytes 34 12 read with width 2 give 0x1234 in little-endian order
    // and 0x3412 in big-endian order.
    std::uint64_t Read(const std::vector<unsigned char>& bytes, size_t offset, size_t width) const
    {
        std::uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            const std::uint64_t byte = bytes[offset + i];
            value |= m_bBigEndian ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
        }
        return value;
    }
    std::uint16_t U16(const std::vector<unsigned char>& b, size_t o) const { return static_cast<std::uint16_t>(Read(b, o, 2)); }
    std::uint32_t U32(const std::vector<unsigned char>& b, size_t o) const { return static_cast<std::uint32_t>(Read(b, o, 4)); }
    std::uint64_t U64(const std::vector<unsigned char>& b, size_t o) const { return Read(b, o, 8); }

private:
    bool m_bBigEndian;
};

// True only when all size bytes were read. The buffer is allocated before anything is known about
// the file, so callers pass a fixed header size or one that searchArea has limited.
bool ReadAt(std::ifstream& in, std::uint64_t offset, std::uint64_t size, std::vector<unsigned char>& out)
{
    out.assign(size, 0);
    // An earlier short read leaves the end-of-file and fail bits set, and seekg would then fail
    // for every later header.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in)
        return false;
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    return static_cast<std::uint64_t>(in.gcount()) == size;
}

// The alignment must not be 0. With alignment 4, a size of 9 becomes (9 + 3) / 4 * 4 = 12, and 12
// stays 12.
std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Accepts 1 to 63 characters of printable ASCII, 0x20 to 0x7E, so control characters and bytes
// above ASCII never reach the callers.
bool IsVersionText(std::string_view text)
{
    if (text.empty() || text.size() > VERSION_NOTE_MAX_TEXT)
        return false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    }
    return true;
}

// Walks the notes of one note area (namesz, descsz, type, then the padded name and
// description) and returns the description of our note.
std::optional<std::string> FindNote(const std::vector<unsigned char>& area, const CFieldReader& rd, std::uint64_t alignment)
{
    // The alignment comes from the file and may be 0 or 1; taking everything but 8 as 4 also keeps
    // AlignUp from dividing by zero.
    if (alignment != 8)
        alignment = 4;
    const std::string_view owner(VERSION_NOTE_OWNER);
    std::uint64_t pos = 0;
    while (pos + 12 <= area.size()) {
        const std::uint64_t nameSize = rd.U32(area, pos);
        const std::uint64_t descSize = rd.U32(area, pos + 4);
        const std::uint32_t type = rd.U32(area, pos + 8);
        const std::uint64_t nameAt = pos + 12;
        // For a note at 0 with alignment 4, name size 9 ("Snapmend" and its zero) and description
        // size 6 ("1.860" and its zero), the name is at 12, the description at 12 + 12 = 24 and
        // the next note at 24 + 8 = 32.
        const std::uint64_t descAt = nameAt + AlignUp(nameSize, alignment);
        const std::uint64_t next = descAt + AlignUp(descSize, alignment);
        // Must come before the comparison below: once the description and the next note are known
        // to start inside the area or at its end, the name and the description lie inside it too.
        // A damaged size ends the walk of this area.
        if (descAt > area.size() || next > area.size() || next <= pos)
            return std::nullopt;
        const bool ours = type == VERSION_NOTE_TYPE && nameSize == owner.size() + 1 &&
                          std::memcmp(area.data() + nameAt, owner.data(), owner.size()) == 0 &&
                          area[nameAt + owner.size()] == 0;
        if (ours) {
            const char* desc = reinterpret_cast<const char*>(area.data() + descAt);
            // strnlen stops at the terminating zero or at the end of the description, so a text
            // without a zero is not read past its note.
            const std::string_view text(desc, strnlen(desc, descSize));
            if (IsVersionText(text))
                return std::string(text);
            return std::nullopt;
        }
        pos = next;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ReadEmbeddedVersion(const std::filesystem::path& path)
{
    // With an error_code, the filesystem calls report a missing or inaccessible path instead of
    // throwing; such a path simply has no version.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    const std::uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (ec)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;

    // ELF identification: magic, class (1: 32-bit, 2: 64-bit), data (1: little, 2: big endian).
    std::vector<unsigned char> header;
    if (!ReadAt(in, 0, 64, header) && !ReadAt(in, 0, 52, header))
        return std::nullopt;
    if (std::memcmp(header.data(), "\x7F" "ELF", 4) != 0)
        return std::nullopt;
    const bool is64 = header[4] == 2;
    if (!is64 && header[4] != 1)
        return std::nullopt;
    if (header[5] != 1 && header[5] != 2)
        return std::nullopt;
    if (!is64 && header.size() < 52)
        return std::nullopt;
    const CFieldReader rd(header[5] == 2);

    // Header layout (32-bit / 64-bit offsets): e_phoff 28/32, e_shoff 32/40,
    // e_phentsize 42/54, e_phnum 44/56, e_shentsize 46/58, e_shnum 48/60.
    const std::uint64_t phOff = is64 ? rd.U64(header, 32) : rd.U32(header, 28);
    const std::uint64_t shOff = is64 ? rd.U64(header, 40) : rd.U32(header, 32);
    const std::uint16_t phEntSize = rd.U16(header, is64 ? 54 : 42);
    const std::uint16_t phNum = rd.U16(header, is64 ? 56 : 44);
    const std::uint16_t shEntSize = rd.U16(header, is64 ? 58 : 46);
    const std::uint16_t shNum = rd.U16(header, is64 ? 60 : 48);

    // Testing offset > fileSize first keeps fileSize - offset from wrapping. In a file of 1000
    // bytes, offset 900 with size 200 is refused because only 100 bytes remain. A refused area
    // does not end the search; the loops go on to the next header.
    auto searchArea = [&](std::uint64_t offset, std::uint64_t size, std::uint64_t alignment) -> std::optional<std::string> {
        if (size == 0 || size > MAX_NOTE_AREA || offset > fileSize || size > fileSize - offset)
            return std::nullopt;
        std::vector<unsigned char> area;
        if (!ReadAt(in, offset, size, area))
            return std::nullopt;
        return FindNote(area, rd, alignment);
    };

    // Section headers: sh_type at 4, sh_offset 16/24, sh_size 20/32, sh_addralign 32/48.
    const size_t shMin = is64 ? 64 : 40;
    // Entries are shEntSize apart, which may be more than the shMin bytes needed from each. The
    // limit on shNum bounds the work a damaged header can cause, and an entry that cannot be read
    // ends only this pass, not the one over the program headers.
    if (shOff != 0 && shEntSize >= shMin && shNum > 0 && shNum < 4096) {
        for (std::uint16_t i = 0; i < shNum; ++i) {
            std::vector<unsigned char> sh;
            if (!ReadAt(in, shOff + static_cast<std::uint64_t>(i) * shEntSize, shMin, sh))
                break;
            if (rd.U32(sh, 4) != SHT_NOTE_TYPE)
                continue;
            const std::uint64_t offset = is64 ? rd.U64(sh, 24) : rd.U32(sh, 16);
            const std::uint64_t size = is64 ? rd.U64(sh, 32) : rd.U32(sh, 20);
            const std::uint64_t align = is64 ? rd.U64(sh, 48) : rd.U32(sh, 32);
            if (auto version = searchArea(offset, size, align))
                return version;
        }
    }

    // Program headers (the notes stay there when section headers were removed):
    // p_type at 0, p_offset 4/8, p_filesz 16/32, p_align 28/48.
    const size_t phMin = is64 ? 56 : 32;
    if (phOff != 0 && phEntSize >= phMin && phNum > 0 && phNum < 4096) {
        for (std::uint16_t i = 0; i < phNum; ++i) {
            std::vector<unsigned char> ph;
            if (!ReadAt(in, phOff + static_cast<std::uint64_t>(i) * phEntSize, phMin, ph))
                break;
            if (rd.U32(ph, 0) != PT_NOTE_TYPE)
                continue;
            const std::uint64_t offset = is64 ? rd.U64(ph, 8) : rd.U32(ph, 4);
            const std::uint64_t size = is64 ? rd.U64(ph, 32) : rd.U32(ph, 16);
            const std::uint64_t align = is64 ? rd.U64(ph, 48) : rd.U32(ph, 28);
            if (auto version = searchArea(offset, size, align))
                return version;
        }
    }
    return std::nullopt;
}
