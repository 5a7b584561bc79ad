// Saving into a folder on Windows: exclusive creation, renames that replace only when
// told, nothing removed but file entries, a folder that stays put while it is held, the
// clean-up at a sudden end, and names outside the ANSI code page. (Symbolic links and
// junctions in the way need a real Windows machine: Wine makes none.)
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <windows.h>

#include "platform/OutputFolder.h"
#include "platform/PathText.h"
#include "tests/TestFolders.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class Win32OutputFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = MakeUniqueFolder(fs::temp_directory_path(), "snapmend-save-");
        ASSERT_TRUE(m_folder.Open(m_path, &m_error)) << m_error;
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_path, error);
    }

    // Creates `name` with `text` in the folder and closes it.
    bool Make(const std::string& name, const std::string& text, int& error)
    {
        CNewFile file;
        if (!file.Create(m_folder, name, error))
            return false;
        const bool written = file.Write(text.data(), text.size(), error) && file.SyncAndClose(error);
        file.Unregister();
        return written;
    }

    fs::path m_path;
    COutputFolder m_folder;
    std::string m_error;
};

TEST_F(Win32OutputFolderTest, NewFilesAreCreatedExclusively)
{
    int error = 0;
    ASSERT_TRUE(Make("IMAGE_1.JPG", "first", error)) << error;
    EXPECT_EQ(m_folder.KindOf("IMAGE_1.JPG"), EntryKind::File);
    EXPECT_FALSE(Make("IMAGE_1.JPG", "second", error));
    EXPECT_EQ(error, ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadText(m_path / "IMAGE_1.JPG"), "first");
    fs::create_directory(m_path / "IMAGE_2.JPG");
    EXPECT_FALSE(Make("IMAGE_2.JPG", "over a folder", error));
    EXPECT_TRUE(fs::is_directory(m_path / "IMAGE_2.JPG"));
}

TEST_F(Win32OutputFolderTest, KindsOfEntriesAndRemovingOnlyFiles)
{
    WriteText(m_path / "file.jpg", "x");
    fs::create_directory(m_path / "folder.jpg");
    WriteText(m_path / "folder.jpg" / "inside", "kept");
    EXPECT_EQ(m_folder.KindOf("file.jpg"), EntryKind::File);
    EXPECT_EQ(m_folder.KindOf("folder.jpg"), EntryKind::Folder);
    EXPECT_EQ(m_folder.KindOf("missing.jpg"), EntryKind::None);
    EXPECT_EQ(m_folder.KindOf("*.jpg"), EntryKind::None);   // never a pattern
    EXPECT_FALSE(m_folder.Remove("folder.jpg"));
    EXPECT_EQ(ReadText(m_path / "folder.jpg" / "inside"), "kept");
    EXPECT_TRUE(m_folder.Remove("file.jpg"));
    EXPECT_FALSE(fs::exists(m_path / "file.jpg"));
}

TEST_F(Win32OutputFolderTest, RenamesReplaceOnlyWhenTold)
{
    int error = 0;
    ASSERT_TRUE(Make("IMAGE_1.JPG.part", "new", error));
    WriteText(m_path / "IMAGE_1.JPG", "old");
    EXPECT_FALSE(m_folder.Rename("IMAGE_1.JPG.part", "IMAGE_1.JPG", false, error));
    EXPECT_TRUE(error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) << error;
    EXPECT_EQ(ReadText(m_path / "IMAGE_1.JPG"), "old");
    EXPECT_TRUE(fs::exists(m_path / "IMAGE_1.JPG.part"));
    ASSERT_TRUE(m_folder.Rename("IMAGE_1.JPG.part", "IMAGE_1.JPG", true, error)) << error;
    EXPECT_EQ(ReadText(m_path / "IMAGE_1.JPG"), "new");
    EXPECT_FALSE(fs::exists(m_path / "IMAGE_1.JPG.part"));
    ASSERT_TRUE(Make("IMAGE_2.JPG.part", "two", error));
    ASSERT_TRUE(m_folder.Rename("IMAGE_2.JPG.part", "IMAGE_2.JPG", false, error)) << error;
    EXPECT_EQ(ReadText(m_path / "IMAGE_2.JPG"), "two");
}

// While files are saved into it, the folder can be neither renamed nor removed, so no
// other folder (or a link) can take its place.
TEST_F(Win32OutputFolderTest, TheFolderIsHeldInPlace)
{
    const fs::path moved = m_path.string() + "-moved";
    EXPECT_FALSE(MoveFileW(m_path.c_str(), moved.c_str()));
    EXPECT_FALSE(RemoveDirectoryW(m_path.c_str()));
    EXPECT_TRUE(fs::is_directory(m_path));
    int error = 0;
    EXPECT_TRUE(Make("IMAGE_1.JPG", "in place", error)) << error;
    EXPECT_EQ(ReadText(m_path / "IMAGE_1.JPG"), "in place");
}

// A sudden end (a second Ctrl-C, a closed console) removes the files being written: they
// are gone once the writer lets go of them (at the latest when the process ends), and
// files already complete stay.
TEST_F(Win32OutputFolderTest, PartFilesBeingWrittenGoAtASuddenEnd)
{
    int error = 0;
    ASSERT_TRUE(Make("IMAGE_1.JPG", "complete", error));
    {
        CNewFile part;
        ASSERT_TRUE(part.Create(m_folder, "IMAGE_2.JPG.part", error)) << error;
        ASSERT_TRUE(part.Write("half", 4, error));
        RemovePartFilesBeingWritten();
        part.Close();
        part.Unregister();
    }
    EXPECT_FALSE(fs::exists(m_path / "IMAGE_2.JPG.part"));
    EXPECT_EQ(ReadText(m_path / "IMAGE_1.JPG"), "complete");
    RemovePartFilesBeingWritten();   // nothing registered any more
    EXPECT_EQ(ReadText(m_path / "IMAGE_1.JPG"), "complete");
}

TEST_F(Win32OutputFolderTest, NamesOutsideTheAnsiCodePage)
{
    const std::string folderName = "R\xC3\xA9" "cup\xC3\xA9r\xC3\xA9 \xE5\x86\x99\xE7\x9C\x9F";   // Récupéré 写真
    const fs::path inner = m_path / Utf8Path(folderName);
    fs::create_directory(inner);
    ASSERT_TRUE(fs::is_directory(m_path / fs::path(L"R\u00e9cup\u00e9r\u00e9 \u5199\u771f")));
    COutputFolder folder;
    ASSERT_TRUE(folder.Open(Utf8Path(PathUtf8(m_path) + "\\" + folderName), &m_error)) << m_error;
    CNewFile file;
    int error = 0;
    const std::string name = "Bild-\xC3\xA4.JPG";   // Bild-ä.JPG
    ASSERT_TRUE(file.Create(folder, name, error)) << error;
    ASSERT_TRUE(file.Write("abc", 3, error));
    ASSERT_TRUE(file.SyncAndClose(error));
    file.Unregister();
    EXPECT_EQ(ReadText(inner / fs::path(L"Bild-\u00e4.JPG")), "abc");
    EXPECT_EQ(folder.KindOf(name), EntryKind::File);
}

TEST_F(Win32OutputFolderTest, AMissingFolderGivesTheSystemsText)
{
    COutputFolder missing;
    std::string text;
    EXPECT_FALSE(missing.Open(m_path / "missing", &text));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    WriteText(m_path / "file", "x");
    EXPECT_FALSE(missing.Open(m_path / "file", &text));
    EXPECT_FALSE(missing.IsOpen());
}

} // namespace
