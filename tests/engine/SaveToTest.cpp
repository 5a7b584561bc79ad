// Saving a find: the target name, the overwrite question and its answers, open failures,
// a stop in the middle of a file, and batches, on every system (LinuxSaveToTest.cpp has
// the full disk, the links, pipes, devices and sockets in the way).
#include <gtest/gtest.h>

#include "engine/Localization.h"
#include "platform/PathText.h"
#include "SaveToTestSupport.h"

namespace {

TEST_F(SaveToTest, WritesTheNameIntoTheFolderAndReportsProgress)
{
    CRecordingObserver page;
    bool replaceAll = false;
    const SaveOutcome outcome = Find(0)->SaveTo(m_folder, false, &page, &replaceAll);
    ASSERT_EQ(outcome.result, SaveResult::Saved);   // read to its end
    EXPECT_EQ(outcome.bytesWritten, 1300u);
    EXPECT_EQ(ReadText(m_folder + "IMAGE_1.JPG"), Content(0));
    EXPECT_TRUE(page.m_questions.empty());
    EXPECT_TRUE(page.m_errors.empty());
    EXPECT_EQ(page.FilePositions(), (std::vector<uint64_t>{0, 512, 1024, 1300}));
}

TEST_F(SaveToTest, AFolderWithoutTheFinalSeparatorIsJoinedWithoutOne)
{
    bool replaceAll = false;
    const std::string folder = m_tmp.Path().string() + "/Out";
    ASSERT_EQ(Find(2)->SaveTo(folder, false, nullptr, &replaceAll).result, SaveResult::Saved);
    EXPECT_EQ(ReadText(folder + "IMAGE_3.JPG"), Content(2));
}

TEST_F(SaveToTest, ACompletePathIsUsedAsItIs)
{
    bool replaceAll = true;
    const std::string target = m_tmp.Path().string() + "/preview.jpg";
    ASSERT_EQ(Find(1)->SaveTo(target, true, nullptr, &replaceAll).result, SaveResult::Saved);
    EXPECT_EQ(ReadText(target), Content(1));
}

struct ClashCase {
    const char* name;
    bool hasOwner;
    bool replaceAllBefore;
    OverwriteAnswer answer;
    bool replaced;          // the file now holds the find
    size_t questions;
    bool replaceAllAfter;
};

class SaveToClashTest : public SaveToTest, public ::testing::WithParamInterface<ClashCase> {};

// (The question's text, and a save page whose window is gone answering No without a box,
// are the save page's: tests/wizard/SavePageTest.cpp.)
TEST_P(SaveToClashTest, AnswersDecideWhetherTheExistingFileStays)
{
    const ClashCase& c = GetParam();
    const std::string target = m_folder + "IMAGE_1.JPG";
    WriteText(target, "old");
    CRecordingObserver page;
    page.m_answers = {c.answer};
    bool replaceAll = c.replaceAllBefore;
    const SaveOutcome outcome = Find(0)->SaveTo(m_folder, false, c.hasOwner ? &page : nullptr, &replaceAll);
    EXPECT_EQ(outcome.result, c.replaced ? SaveResult::Saved : SaveResult::Skipped);
    EXPECT_EQ(outcome.reason, c.replaced ? SaveReason::None : SaveReason::KeptExisting);
    EXPECT_EQ(ReadText(target), c.replaced ? Content(0) : "old");
    ASSERT_EQ(page.m_questions.size(), c.questions);
    if (c.questions) {
        EXPECT_EQ(page.m_questions[0], "IMAGE_1.JPG");
    }
    EXPECT_EQ(replaceAll, c.replaceAllAfter);
}

using A = OverwriteAnswer;
INSTANTIATE_TEST_SUITE_P(Table, SaveToClashTest,
                         ::testing::Values(ClashCase{"Yes", true, false, A::Yes, true, 1, false},
                                           ClashCase{"YesToAll", true, false, A::YesToAll, true, 1, true},
                                           ClashCase{"No", true, false, A::No, false, 1, false},
                                           ClashCase{"NoOwner", false, false, A::Yes, false, 0, false},
                                           ClashCase{"ReplaceAllAlreadySet", true, true, A::No, true, 0, true},
                                           ClashCase{"NoOwnerButReplaceAll", false, true, A::No, true, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveToTest, YesToAllAtTheFirstClashReplacesTheWholeBatch)
{
    for (int i = 1; i <= 3; ++i)
        WriteText(m_folder + "IMAGE_" + std::to_string(i) + ".JPG", "old");
    CRecordingObserver page;
    page.m_answers = {OverwriteAnswer::YesToAll};
    bool replaceAll = false;
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Find(i)->SaveTo(m_folder, false, &page, &replaceAll).result, SaveResult::Saved);
    EXPECT_EQ(page.m_questions.size(), 1u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ReadText(m_folder + Find(i)->m_strName), Content(i));
}

// (A save page whose window is gone shows no box: tests/wizard/SavePageTest.cpp.)
TEST_F(SaveToTest, AnUnopenableTargetShowsTheSystemTextOnce)
{
    CRecordingObserver page;
    bool replaceAll = false;
    const SaveOutcome outcome = Find(0)->SaveTo(m_folder + "missing/", false, &page, &replaceAll);
    EXPECT_EQ(outcome.result, SaveResult::Failed);
    EXPECT_EQ(outcome.reason, SaveReason::CannotCreate);
    // With the file and the folder it was to go into, and the system's own text.
    COutputFolder missing;
    std::string systemText;
    ASSERT_FALSE(missing.Open(Utf8Path(m_folder + "missing/"), &systemText));
    const std::string text = "The file 'IMAGE_1.JPG' could not be saved in the folder '" + m_folder + "missing':\n" +
                             systemText;
    EXPECT_EQ(outcome.reasonText, text);
    EXPECT_EQ(outcome.systemText, systemText);
    EXPECT_EQ(page.m_errors, (std::vector<SaveError>{{SaveReason::CannotCreate, text}}));
    EXPECT_TRUE(page.m_fileProgress.empty());
    EXPECT_FALSE(fs::exists(m_folder + "missing"));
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
        CRecordingObserver page;
        page.m_onFileProgress = [&](uint64_t done) {
            if (done == 512) {
                partSeen = fs::exists(target + ".part");
                nameSeen = existing ? ReadText(target) != "old" : fs::exists(target);
                g_hStopEvent.Signal();
            }
        };
        bool replaceAll = true;
        EXPECT_EQ(Find(0)->SaveTo(m_folder, false, &page, &replaceAll).result, SaveResult::Stopped);
        EXPECT_TRUE(partSeen);
        EXPECT_FALSE(nameSeen);
        EXPECT_FALSE(fs::exists(target + ".part"));
        if (existing)
            EXPECT_EQ(ReadText(target), "old");
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        EXPECT_EQ(page.FilePositions().back(), 512u);
        EXPECT_TRUE(page.m_errors.empty());
        EXPECT_TRUE(page.m_questions.empty());
        // A stop before the start says the same.
        g_hStopEvent.Reset(std::make_shared<CStopEvent>());
        g_hStopEvent.Signal();
        EXPECT_EQ(Find(0)->SaveTo(m_folder, false, &page, &replaceAll).result, SaveResult::Stopped);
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
    CRecordingObserver page;
    page.m_answers = {OverwriteAnswer::Yes};
    bool replaceAll = false;
    EXPECT_EQ(Find(0)->SaveTo(m_folder, false, &page, &replaceAll).result, SaveResult::Saved);
    EXPECT_EQ(page.m_questions.size(), 1u);
    EXPECT_EQ(ReadText(m_folder + "IMAGE_1.JPG"), Content(0));
    EXPECT_EQ(ReadText(elsewhere / "victim"), "victim");
    EXPECT_EQ(fs::hard_link_count(elsewhere / "victim"), 1u);
}

// A batch saves its finds in order, one "yes to all" holding for the rest of it, and
// tells its observer of each find before and after.
TEST_F(SaveToTest, ABatchAsksOnceForYesToAllAndReportsEachFind)
{
    WriteText(m_folder + "IMAGE_2.JPG", "old");
    WriteText(m_folder + "IMAGE_3.JPG", "old");
    struct CBatchPage : CRecordingObserver {
        void OnFileStart(const CFSFile& find, size_t index, size_t count) override
        {
            m_started.push_back(find.GetName() + " " + std::to_string(index) + "/" + std::to_string(count));
        }
        void OnFileDone(const CFSFile&, size_t, const SaveOutcome& outcome) override { m_done.push_back(outcome.result); }
        std::vector<std::string> m_started;
        std::vector<SaveResult> m_done;
    } page;
    page.m_answers = {OverwriteAnswer::YesToAll};
    const SaveBatchResult batch = SaveBatch({Find(0), Find(1), Find(2)}, m_folder, false, &page);
    EXPECT_EQ(page.m_questions, std::vector<std::string>{"IMAGE_2.JPG"});
    EXPECT_EQ(page.m_started, (std::vector<std::string>{"IMAGE_1.JPG 0/3", "IMAGE_2.JPG 1/3", "IMAGE_3.JPG 2/3"}));
    EXPECT_EQ(page.m_done, std::vector<SaveResult>(3, SaveResult::Saved));
    EXPECT_EQ(batch.Count(SaveResult::Saved), 3u);
    EXPECT_FALSE(batch.writeRefused);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ReadText(m_folder + Find(i)->m_strName), Content(i));
}

// A stop request during a find ends the batch there: that find is stopped, the ones after
// it are not reached.
TEST_F(SaveToTest, AStopEndsTheBatch)
{
    g_hStopEvent.Reset(std::make_shared<CStopEvent>());
    CRecordingObserver page;
    page.m_onFileProgress = [](uint64_t done) {
        if (done == 512)
            g_hStopEvent.Signal();
    };
    const SaveBatchResult batch = SaveBatch({Find(0), Find(1), Find(2)}, m_folder, false, &page);
    ASSERT_EQ(batch.outcomes.size(), 1u);
    EXPECT_EQ(batch.outcomes[0].result, SaveResult::Stopped);
    EXPECT_FALSE(batch.writeRefused);
    EXPECT_TRUE(Names(m_folder).empty());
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
