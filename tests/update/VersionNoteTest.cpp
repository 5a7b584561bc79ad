/*
 * Checks that ReadEmbeddedVersion finds the version note in an ELF file, and gives nothing for
 * files that lack it or are damaged. NoteBytes makes one note, BuildElf puts a run of notes behind
 * headers, and WriteTemp saves the result because the reader takes a path. The notes and the file
 * around them must be written in the same byte order, so a test passes the same choice to both.
 * Other tests start from the bytes of the built test program, whose note says 1.860. Each test
 * works in its own temporary folder.
 */
#include "UpdateTestKit.h"

#include "update/VersionNote.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes integers in the chosen byte order.
class CByteWriter {
public:
    explicit CByteWriter(bool bigEndian) : m_bBig(bigEndian) {}
    // Grows the buffer with zeros when the field lies past its end, so fields can be written in
    // order without sizing it first. Existing bytes outside the field are kept.
    void Put(std::vector<unsigned char>& out, size_t at, std::uint64_t value, size_t width) const
    {
        if (out.size() < at + width)
            out.resize(at + width, 0);
        // Byte i of the value, counted from the lowest, goes to at + i, or to the mirrored place
        // for big-endian. The value 0x0102 in width 2 becomes 02 01 or 01 02.
        for (size_t i = 0; i < width; ++i)
            out[at + (m_bBig ? width - 1 - i : i)] = static_cast<unsigned char>(value >> (8 * i));
    }

private:
    bool m_bBig;
};

// Lays out one ELF note: name size, description size and type in 4 bytes each, then the name and
// the description. Both sizes count the ending zero but not the padding.
std::vector<unsigned char> NoteBytes(const CByteWriter& w, const std::string& owner, std::uint32_t type,
                                     const std::string& desc)
{
    std::vector<unsigned char> note;
    w.Put(note, 0, owner.size() + 1, 4);
    w.Put(note, 4, desc.size() + 1, 4);
    w.Put(note, 8, type, 4);
    const size_t nameAt = 12;
    // Rounds the name up to a multiple of 4. "Snapmend" takes 9 bytes with its zero, padded to 12,
    // so the description starts at 24; "1.870" takes 6, padded to 8, and the note is 32 bytes
    // long.
    const size_t descAt = nameAt + (owner.size() + 1 + 3) / 4 * 4;
    // The zeros filled in here serve as the text terminators and the padding, so the copies below
    // bring just the characters.
    note.resize(descAt + (desc.size() + 1 + 3) / 4 * 4, 0);
    std::copy(owner.begin(), owner.end(), note.begin() + static_cast<long>(nameAt));
    std::copy(desc.begin(), desc.end(), note.begin() + static_cast<long>(descAt));
    return note;
}

// A minimal ELF file whose notes are reachable through a section header, a program
// header, or both.
std::vector<unsigned char> BuildElf(bool is64, bool bigEndian, bool withSection, bool withSegment,
                                    const std::vector<unsigned char>& notes)
{
    const CByteWriter w(bigEndian);
    // The header sizes are fixed by the ELF format for each class.
    const size_t ehSize = is64 ? 64 : 52;
    const size_t phSize = is64 ? 56 : 32;
    const size_t shSize = is64 ? 64 : 40;
    const size_t phOff = ehSize;
    const size_t notesOff = phOff + phSize;
    // The section headers follow the notes at the next multiple of 8. With 72 bytes of notes, a
    // 32-bit file has its notes at 52 + 32 = 84, ending at 156, so the table starts at 160.
    const size_t shOff = (notesOff + notes.size() + 7) / 8 * 8;

    // Room for both tables is reserved whatever the flags say, so the offsets do not depend on
    // them.
    std::vector<unsigned char> elf(shOff + 2 * shSize, 0);
    elf[0] = 0x7F;
    elf[1] = 'E';
    elf[2] = 'L';
    elf[3] = 'F';
    elf[4] = is64 ? 2 : 1;
    elf[5] = bigEndian ? 2 : 1;
    elf[6] = 1;
    w.Put(elf, 16, 2, 2); // ET_EXEC
    if (is64) {
        // A table is hidden by a zero offset and a zero count here. Its entries are still filled
        // in below, but nothing in the file header leads to them.
        w.Put(elf, 32, withSegment ? phOff : 0, 8);
        w.Put(elf, 40, withSection ? shOff : 0, 8);
        w.Put(elf, 54, phSize, 2);
        w.Put(elf, 56, withSegment ? 1 : 0, 2);
        w.Put(elf, 58, shSize, 2);
        w.Put(elf, 60, withSection ? 2 : 0, 2);
        w.Put(elf, phOff + 0, 4, 4); // PT_NOTE
        w.Put(elf, phOff + 8, notesOff, 8);
        w.Put(elf, phOff + 32, notes.size(), 8);
        w.Put(elf, phOff + 48, 4, 8);
        const size_t sh = shOff + shSize; // section 1; section 0 stays empty
        w.Put(elf, sh + 4, 7, 4);         // SHT_NOTE
        w.Put(elf, sh + 24, notesOff, 8);
        w.Put(elf, sh + 32, notes.size(), 8);
        w.Put(elf, sh + 48, 4, 8);
    } else {
        // The 32-bit layout holds the same facts, but addresses and offsets take 4 bytes instead
        // of 8, so the fields sit elsewhere.
        w.Put(elf, 28, withSegment ? phOff : 0, 4);
        w.Put(elf, 32, withSection ? shOff : 0, 4);
        w.Put(elf, 42, phSize, 2);
        w.Put(elf, 44, withSegment ? 1 : 0, 2);
        w.Put(elf, 46, shSize, 2);
        w.Put(elf, 48, withSection ? 2 : 0, 2);
        w.Put(elf, phOff + 0, 4, 4);
        w.Put(elf, phOff + 4, notesOff, 4);
        w.Put(elf, phOff + 16, notes.size(), 4);
        w.Put(elf, phOff + 28, 4, 4);
        const size_t sh = shOff + shSize;
        w.Put(elf, sh + 4, 7, 4);
        w.Put(elf, sh + 16, notesOff, 4);
        w.Put(elf, sh + 20, notes.size(), 4);
        w.Put(elf, sh + 32, 4, 4);
    }
    std::copy(notes.begin(), notes.end(), elf.begin() + static_cast<long>(notesOff));
    return elf;
}

// Writing to a name already used replaces the old content. The stream closes on return, so the
// caller can read the complete file.
std::filesystem::path WriteTemp(const QTemporaryDir& dir, const std::string& name, const std::vector<unsigned char>& bytes)
{
    const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

struct ElfCase {
    const char* name;
    bool is64;
    bool bigEndian;
    bool withSection;
    bool withSegment;
};

class HandMadeElf : public ::testing::TestWithParam<ElfCase> {};

TEST_P(HandMadeElf, FindsTheNoteInEitherLayout)
{
    const ElfCase& c = GetParam();
    const CByteWriter w(c.bigEndian);
    // Another owner's note first, then ours: the walk must step over the first one.
    std::vector<unsigned char> notes = NoteBytes(w, "GNU", 3, "0123456789abcdefghij");
    // The first description is 21 bytes with its zero, padded to 24, so our note starts at 12 + 4
    // + 24 = 40. A walk that forgot the padding would land at 37 and misread it.
    const std::vector<unsigned char> ours = NoteBytes(w, "Snapmend", 1, "1.870");
    notes.insert(notes.end(), ours.begin(), ours.end());
    QTemporaryDir dir;
    const auto path = WriteTemp(dir, "snapmend", BuildElf(c.is64, c.bigEndian, c.withSection, c.withSegment, notes));
    EXPECT_EQ(ReadEmbeddedVersion(path).value_or("<none>"), "1.870");
}

// Covers both word sizes, both byte orders and both ways to the notes, though not every
// combination.
INSTANTIATE_TEST_SUITE_P(Layouts, HandMadeElf,
                         ::testing::Values(ElfCase{"elf64le_sections", true, false, true, false},
                                           ElfCase{"elf64le_segments", true, false, false, true},
                                           ElfCase{"elf32be_sections", false, true, true, false},
                                           ElfCase{"elf32le_segments", false, false, false, true},
                                           ElfCase{"elf64be_both", true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VersionNote, ReadsTheVersionTheBuildEmbedded)
{
    QTemporaryDir dir;
    const QByteArray bytes = FakeSnapmendBytes();
    // Empty bytes mean that the built program could not be read, which would otherwise look like a
    // missing note.
    ASSERT_FALSE(bytes.isEmpty());
    const auto path = WriteTemp(dir, "snapmend", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    EXPECT_EQ(ReadEmbeddedVersion(path).value_or("<none>"), "1.860");
}

TEST(VersionNote, SurvivesStrip)
{
    QTemporaryDir dir;
    const QByteArray bytes = FakeSnapmendBytes();
    const auto path = WriteTemp(dir, "snapmend", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    // strip rewrites the temporary copy, not the built program. It must be on the search path:
    // execute gives a negative result when it cannot be started.
    ASSERT_EQ(QProcess::execute(QStringLiteral("strip"), {QString::fromStdString(path.string())}), 0);
    EXPECT_EQ(ReadEmbeddedVersion(path).value_or("<none>"), "1.860");
}

TEST(VersionNote, AbsentForFilesWithoutIt)
{
    QTemporaryDir dir;
    EXPECT_FALSE(ReadEmbeddedVersion("/nonexistent/snapmend"));
    EXPECT_FALSE(ReadEmbeddedVersion(dir.path().toStdString())); // a folder
    EXPECT_FALSE(ReadEmbeddedVersion("/bin/true"));                // an ELF file without our note
    const std::string text = "Snapmend 1.860\n";
    EXPECT_FALSE(ReadEmbeddedVersion(WriteTemp(dir, "text", std::vector<unsigned char>(text.begin(), text.end()))));
    EXPECT_FALSE(ReadEmbeddedVersion(WriteTemp(dir, "empty", {})));

    // Our owner with another type, and a version text with control characters.
    const CByteWriter w(false);
    // The owner and the text are fine here, so the type alone must rule the note out. In the next
    // line only the newline does.
    EXPECT_FALSE(ReadEmbeddedVersion(WriteTemp(dir, "type2", BuildElf(true, false, true, true, NoteBytes(w, "Snapmend", 2, "1.9")))));
    EXPECT_FALSE(ReadEmbeddedVersion(WriteTemp(dir, "ctrl", BuildElf(true, false, true, true, NoteBytes(w, "Snapmend", 1, "1.9\n")))));
}

TEST(VersionNote, DamagedFilesGiveNoVersionAndNoFault)
{
    QTemporaryDir dir;
    const QByteArray original = FakeSnapmendBytes();
    ASSERT_GT(original.size(), 1024);
    const std::vector<unsigned char> bytes(original.begin(), original.end());

    // Cut at many lengths: never a read past the end.
    for (size_t length : {size_t(3), size_t(40), size_t(52), size_t(63), size_t(64), size_t(100), size_t(0x360),
                          size_t(0x380), bytes.size() / 2, bytes.size() - 1}) {
        // The program is larger than 1024 bytes, so even the cut at 0x380 (896) loses something.
        const std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<long>(std::min(length, bytes.size())));
        const auto version = ReadEmbeddedVersion(WriteTemp(dir, "cut", cut));
        // A cut behind the note may leave it readable, so finding no version and finding the right
        // one both pass; a wrong text does not.
        if (version) {
            EXPECT_EQ(*version, "1.860");
        }
    }

    // Header fields and note sizes overwritten with extreme values.
    const CByteWriter w(false);
    std::vector<unsigned char> notes = NoteBytes(w, "Snapmend", 1, "1.870");
    // The description starts 24 bytes into the note. Adding 24 to this size in 32 bits would wrap
    // round to 8 and seem to fit.
    w.Put(notes, 4, 0xFFFFFFF0u, 4); // description size far past the area
    EXPECT_FALSE(ReadEmbeddedVersion(WriteTemp(dir, "bigdesc", BuildElf(true, false, true, true, notes))));
    std::vector<unsigned char> elf = BuildElf(true, false, true, true, NoteBytes(w, "Snapmend", 1, "1.870"));
    // Both ways to the notes are broken, since one good table would be enough to find the version.
    w.Put(elf, 40, 0xFFFFFFFFFFFFFF00ull, 8); // section headers beyond the file
    w.Put(elf, 32, 0x7FFFFFFFFFFFFFFFull, 8); // program headers beyond the file
    EXPECT_FALSE(ReadEmbeddedVersion(WriteTemp(dir, "badoffsets", elf)));
    elf = BuildElf(true, false, true, false, NoteBytes(w, "Snapmend", 1, "1.870"));
    // A hundred headers would need 6400 bytes and the file has room for two. The note is in
    // section 1, within the file, so the version must still be found.
    w.Put(elf, 60, 100, 2); // more section headers than the file holds
    EXPECT_EQ(ReadEmbeddedVersion(WriteTemp(dir, "manysections", elf)).value_or("<none>"), "1.870");
}

} // namespace
