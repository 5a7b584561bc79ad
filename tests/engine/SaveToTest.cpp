// Saving a find: the target name, the overwrite question and its answers, open failures,
// and a stop in the middle of a file, on every system (LinuxSaveToTest.cpp has the full
// disk, the links, pipes, devices and sockets in the way).
#include <gtest/gtest.h>

#include "engine/Localization.h"
#include "platform/PathText.h"
#include "SaveToTestSupport.h"

namespace {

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
    COutputFolder missing;
    std::string systemText;
    ASSERT_FALSE(missing.Open(Utf8Path(m_folder + "missing/"), &systemText));
    EXPECT_EQ(page.m_boxes[0], systemText);
    EXPECT_EQ(page.m_styles[0], MB_OK | MB_ICONEXCLAMATION);
    EXPECT_TRUE(page.m_messages.empty());
    EXPECT_FALSE(fs::exists(m_folder + "missing"));

    CRecordingSink gone;
    gone.m_bWindow = false;
    EXPECT_FALSE(Find(0)->SaveTo(m_folder + "missing/", false, &gone, &replaceAll));
    EXPECT_TRUE(gone.m_boxes.empty());
}

// A stop in the middle of a file: while it is written only "<name>.part" exists; after
// the stop neither it nor the name does. A file that was being replaced stays as it was.
TEST_F(SaveToTest, AStopLeavesNothingUnderTheNameAndNoPartFile)
{
    for (const bool existing : {false, true}) {
        const std::string target = m_folder + "IMAGE_1.JPG";
        if (existing)
            WriteText(target, "old");
        g_hStopEvent.Reset(std::make_shared<CStopEvent>());
        bool partSeen = false, nameSeen = true;
        CRecordingSink page;
        page.m_onMessage = [&](const SentMessage& m) {
            if (m.message == WM_SAVE_FILE_PROGRESS && m.wParam == 1 && m.lParam == 512) {
                partSeen = fs::exists(target + ".part");
                nameSeen = existing ? ReadText(target) != "old" : fs::exists(target);
                g_hStopEvent.Signal();
            }
        };
        bool replaceAll = true;
        EXPECT_EQ(Find(0)->SaveFile(m_folder, false, &page, &replaceAll), SaveResult::Stopped);
        EXPECT_TRUE(partSeen);
        EXPECT_FALSE(nameSeen);
        EXPECT_FALSE(fs::exists(target + ".part"));
        if (existing)
            EXPECT_EQ(ReadText(target), "old");
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        EXPECT_TRUE(page.Sent(WM_SAVE_COUNT_PROGRESS).empty());
        EXPECT_TRUE(page.m_boxes.empty());
        // The bool form says the same.
        g_hStopEvent.Reset(std::make_shared<CStopEvent>());
        g_hStopEvent.Signal();
        EXPECT_FALSE(Find(0)->SaveTo(m_folder, false, &page, &replaceAll));
    }
}

// "Replace" replaces the directory entry, not the file it names: a name hard-linked to a
// file elsewhere gets the find; the other file keeps its bytes.
TEST_F(SaveToTest, ReplacingSwapsTheEntryNotTheFileItNamed)
{
    const fs::path elsewhere = m_tmp.Path() / "elsewhere";
    fs::create_directory(elsewhere);
    WriteText(elsewhere / "victim", "victim");
    fs::create_hard_link(elsewhere / "victim", m_folder + "IMAGE_1.JPG");
    CRecordingSink page;
    page.m_answers = {IDYES};
    bool replaceAll = false;
    EXPECT_EQ(Find(0)->SaveFile(m_folder, false, &page, &replaceAll), SaveResult::Saved);
    EXPECT_EQ(page.m_boxes.size(), 1u);
    EXPECT_EQ(ReadText(m_folder + "IMAGE_1.JPG"), Content(0));
    EXPECT_EQ(ReadText(elsewhere / "victim"), "victim");
    EXPECT_EQ(fs::hard_link_count(elsewhere / "victim"), 1u);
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
