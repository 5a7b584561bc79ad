// Saving a find: the target name, the overwrite question and its answers, open and write
// failures, and a stop in the middle of a file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "carving/VirtualDriver.h"
#include "engine/Localization.h"
#include "engine/OutputFile.h"
#include "platform/MemoryDevice.h"
#include "platform/StopEvent.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

const char* const QUESTION_FOR_IMAGE_1 =
    "This folder already contains a file called 'IMAGE_1.JPG' \nWould you like to replace the existing file?";

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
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
        ASSERT_TRUE(m_driver->Open(0, DRIVE_FIXED, "Card", true));
        for (int i = 0; i < 3; ++i)
            AddFind(4 + i * 10, 1300 + i);
        m_folder = m_tmp.Path().string() + "/";
    }
    void TearDown() override { g_hStopEvent.Reset(); }

    CVirtualFile* AddFind(uint64_t unit, uint64_t size)
    {
        auto* file = new CVirtualFile;
        file->m_pDriver = m_driver.get();
        file->m_pParent = m_driver->m_pLostFiles;
        file->m_strName = "IMAGE_" + std::to_string(m_driver->m_pLostFiles->ChildCount() + 1) + ".JPG";
        file->m_nStartUnit = unit;
        file->m_nSize = size;
        m_driver->m_pLostFiles->AppendChild(file);
        return file;
    }
    CVirtualFile* Find(size_t i) { return static_cast<CVirtualFile*>(m_driver->m_pLostFiles->Child(i)); }
    std::string Content(size_t i)
    {
        CVirtualFile* f = Find(i);
        return std::string(m_bytes.begin() + f->m_nStartUnit * 512, m_bytes.begin() + f->m_nStartUnit * 512 + f->m_nSize);
    }

    std::vector<uint8_t> m_bytes;
    std::unique_ptr<CVirtualDriver> m_driver;
    CTempFolder m_tmp;
    std::string m_folder;
};

TEST_F(SaveToTest, WritesTheNameIntoTheFolderAndReportsProgress)
{
    CRecordingSink page;
    bool replaceAll = false;
    ASSERT_TRUE(Find(0)->SaveTo(m_folder, false, &page, &replaceAll));
    EXPECT_EQ(ReadText(m_folder + "IMAGE_1.JPG"), Content(0));
    EXPECT_TRUE(page.m_boxes.empty());
    EXPECT_EQ(page.Sent(WM_SAVE_COUNT_PROGRESS).size(), 1u);
}

TEST_F(SaveToTest, AFolderWithoutTheFinalSeparatorIsJoinedWithoutOne)
{
    bool replaceAll = false;
    const std::string folder = m_tmp.Path().string() + "/Out";
    ASSERT_TRUE(Find(2)->SaveTo(folder, false, nullptr, &replaceAll));
    EXPECT_EQ(ReadText(folder + "IMAGE_3.JPG"), Content(2));
}

TEST_F(SaveToTest, ACompletePathIsUsedAsItIs)
{
    bool replaceAll = true;
    const std::string target = m_tmp.Path().string() + "/preview.jpg";
    ASSERT_TRUE(Find(1)->SaveTo(target, true, nullptr, &replaceAll));
    EXPECT_EQ(ReadText(target), Content(1));
}

struct ClashCase {
    const char* name;
    bool hasOwner;
    bool ownerWindow;
    bool replaceAllBefore;
    int answer;
    bool replaced;          // the file now holds the find
    size_t questions;
    bool replaceAllAfter;
};

class SaveToClashTest : public SaveToTest, public ::testing::WithParamInterface<ClashCase> {};

TEST_P(SaveToClashTest, AnswersDecideWhetherTheExistingFileStays)
{
    const ClashCase& c = GetParam();
    const std::string target = m_folder + "IMAGE_1.JPG";
    WriteText(target, "old");
    CRecordingSink page;
    page.m_bWindow = c.ownerWindow;
    page.m_answers = {c.answer};
    bool replaceAll = c.replaceAllBefore;
    EXPECT_TRUE(Find(0)->SaveTo(m_folder, false, c.hasOwner ? &page : nullptr, &replaceAll));
    EXPECT_EQ(ReadText(target), c.replaced ? Content(0) : "old");
    ASSERT_EQ(page.m_boxes.size(), c.questions);
    if (c.questions) {
        EXPECT_EQ(page.m_boxes[0], QUESTION_FOR_IMAGE_1);
        EXPECT_EQ(page.m_styles[0], MB_YESTOALLNO | MB_ICONEXCLAMATION);
    }
    EXPECT_EQ(replaceAll, c.replaceAllAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, SaveToClashTest,
                         ::testing::Values(ClashCase{"Yes", true, true, false, IDYES, true, 1, false},
                                           ClashCase{"YesToAll", true, true, false, IDYESTOALL, true, 1, true},
                                           ClashCase{"No", true, true, false, IDNO, false, 1, false},
                                           ClashCase{"NoOwner", false, true, false, IDYES, false, 0, false},
                                           ClashCase{"OwnerWindowGone", true, false, false, IDYES, false, 0, false},
                                           ClashCase{"ReplaceAllAlreadySet", true, true, true, IDNO, true, 0, true},
                                           ClashCase{"NoOwnerButReplaceAll", false, true, true, IDNO, true, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveToTest, YesToAllAtTheFirstClashReplacesTheWholeBatch)
{
    for (int i = 1; i <= 3; ++i)
        WriteText(m_folder + "IMAGE_" + std::to_string(i) + ".JPG", "old");
    CRecordingSink page;
    page.m_answers = {IDYESTOALL};
    bool replaceAll = false;
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(Find(i)->SaveTo(m_folder, false, &page, &replaceAll));
    EXPECT_EQ(page.m_boxes.size(), 1u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ReadText(m_folder + Find(i)->m_strName), Content(i));
}

TEST_F(SaveToTest, ATranslatedQuestionIsNeverUsedAsAFormat)
{
    InstallLanguageTable(std::make_shared<LanguageTable>(
        LanguageTable{{"IDS_FILE_OVERWRITE", "'%s' ersetzen? 100%% sicher %d %n %s"}}));
    WriteText(m_folder + "IMAGE_1.JPG", "old");
    CRecordingSink page;
    page.m_answers = {IDNO};
    bool replaceAll = false;
    EXPECT_TRUE(Find(0)->SaveTo(m_folder, false, &page, &replaceAll));
    InstallLanguageTable(nullptr);
    ASSERT_EQ(page.m_boxes.size(), 1u);
    EXPECT_EQ(page.m_boxes[0], "'IMAGE_1.JPG' ersetzen? 100% sicher %d %n %s");
}

// The question is at most 259 characters; a translation with accents has more bytes
// than characters and must not lose its end before that.
TEST_F(SaveToTest, TheQuestionIsCutAt259CharactersNotBytes)
{
    std::string accents;
    for (int i = 0; i < 200; ++i)
        accents += "\u00e9";   // two bytes each in UTF-8
    std::string longer;
    for (int i = 0; i < 300; ++i)
        longer += "\u00e9";
    InstallLanguageTable(std::make_shared<LanguageTable>(LanguageTable{{"IDS_FILE_OVERWRITE", accents + " '%s'"}}));
    WriteText(m_folder + "IMAGE_1.JPG", "old");
    CRecordingSink page;
    page.m_answers = {IDNO};
    bool replaceAll = false;
    EXPECT_TRUE(Find(0)->SaveTo(m_folder, false, &page, &replaceAll));
    InstallLanguageTable(std::make_shared<LanguageTable>(LanguageTable{{"IDS_FILE_OVERWRITE", longer}}));
    EXPECT_TRUE(Find(0)->SaveTo(m_folder, false, &page, &replaceAll));
    InstallLanguageTable(nullptr);
    ASSERT_EQ(page.m_boxes.size(), 2u);
    EXPECT_EQ(page.m_boxes[0], accents + " 'IMAGE_1.JPG'");   // 214 characters, kept whole
    EXPECT_EQ(page.m_boxes[1], longer.substr(0, 2 * 259));   // 259 characters
}

TEST_F(SaveToTest, AnUnopenableTargetShowsTheSystemTextOnce)
{
    CRecordingSink page;
    bool replaceAll = false;
    EXPECT_FALSE(Find(0)->SaveTo(m_folder + "missing/", false, &page, &replaceAll));
    ASSERT_EQ(page.m_boxes.size(), 1u);
    // With the file and the folder it was to go into.
    EXPECT_EQ(page.m_boxes[0], "The file 'IMAGE_1.JPG' could not be saved in the folder '" + m_folder + "missing':\n" +
                                   std::strerror(ENOENT));
    EXPECT_EQ(page.m_styles[0], MB_OK | MB_ICONEXCLAMATION);
    EXPECT_TRUE(page.m_messages.empty());
    EXPECT_FALSE(fs::exists(m_folder + "missing"));

    CRecordingSink gone;
    gone.m_bWindow = false;
    EXPECT_FALSE(Find(0)->SaveTo(m_folder + "missing/", false, &gone, &replaceAll));
    EXPECT_TRUE(gone.m_boxes.empty());
}

TEST_F(SaveToTest, AFullDiskRaisesTheFileException)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    bool replaceAll = true;
    try {
        Find(0)->SaveTo("/dev/full", true, nullptr, &replaceAll);
        ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.Error(), ENOSPC);
        EXPECT_EQ(e.Path(), "/dev/full");
    }
}

TEST_F(SaveToTest, AStopLeavesThePartialFileAndReturnsFalse)
{
    g_hStopEvent.Reset(std::make_shared<CStopEvent>());
    CRecordingSink page;
    page.m_onMessage = [](const SentMessage& m) {
        if (m.message == WM_SAVE_FILE_PROGRESS && m.wParam == 1 && m.lParam == 512)
            g_hStopEvent.Signal();
    };
    bool replaceAll = false;
    EXPECT_FALSE(Find(0)->SaveTo(m_folder, false, &page, &replaceAll));
    EXPECT_EQ(ReadText(m_folder + "IMAGE_1.JPG"), Content(0).substr(0, 512));
    EXPECT_TRUE(page.Sent(WM_SAVE_COUNT_PROGRESS).empty());
}

TEST(MemFile, DropsWhatDoesNotFitAndSaysSo)
{
    uint8_t block[4] = {};
    CMemFile out(block, sizeof block);
    out.Write("ab", 2);
    EXPECT_FALSE(out.Overflowed());
    out.Write("cde", 3);
    EXPECT_TRUE(out.Overflowed());
    EXPECT_EQ(out.Length(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), "abcd");
}

} // namespace
