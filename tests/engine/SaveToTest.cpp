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

// How a find of a batch that keeps the card's folders fails after its folders were made.
enum class FindEnd { FullDisk, Stop };

class SaveBatchFoldersTest : public SaveToTest, public ::testing::WithParamInterface<FindEnd> {
protected:
    // A find known by name in the card's folders `path` ("DCIM/101CANON/"), `size` bytes.
    CVirtualFile* AddNamedFind(const std::string& path, const std::string& name, uint64_t size)
    {
        CDirectory* parent = m_driver->m_pRoot;
        for (size_t at = 0, slash; (slash = path.find('/', at)) != std::string::npos; at = slash + 1) {
            auto* folder = new CVirtualDirectory;
            folder->m_strName = path.substr(at, slash - at);
            folder->m_pDriver = m_driver.get();
            folder->m_pParent = parent;
            folder->m_nStatus = FILE_STATUS_EXIST;
            parent->AppendChild(folder);
            parent = folder;
        }
        auto* file = new CVirtualFile;
        file->m_pDriver = m_driver.get();
        file->m_pParent = parent;
        file->m_strName = name;
        file->m_nSize = size;
        file->m_nStatus = FILE_STATUS_EXIST;
        file->m_extents = {m_driver->UnitRunExtent(0, size)};
        parent->AppendChild(file);
        return file;
    }
};

// The folders a batch made for a find that then failed (a full disk, a stop) go again
// once empty: those that were there before, and those holding a saved find, stay.
TEST_P(SaveBatchFoldersTest, AFailedFindLeavesNoEmptyFolderTheBatchMade)
{
    ASSERT_EQ(::geteuid(), 0u) << "mounting the small tmpfs needs root";
    const fs::path dest = m_tmp.Path() / "dest";
    CSmallTmpfs disk(dest, "24k");
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    fs::create_directories(dest / "DCIM");        // there before: stays
    fs::create_directories(dest / "MISC/KEEP");   // there before, empty: stays
    // The first find is short of the 512 bytes at which the second is stopped.
    CVirtualFile* saved = AddNamedFind("DCIM/100CANON/", "IMG_0001.JPG", 300);
    const bool full = GetParam() == FindEnd::FullDisk;
    CVirtualFile* failed = AddNamedFind("DCIM/101CANON/SUB/", "MVI_0002.MOV", full ? 30000 : 1300);

    g_hStopEvent.Reset(std::make_shared<CStopEvent>());
    CRecordingObserver page;
    page.m_onFileProgress = [full](uint64_t done) {
        if (done == 512 && !full)
            g_hStopEvent.Signal();
    };
    const SaveBatchResult batch = SaveBatch({saved, failed}, dest.string() + "/", false, &page);
    ASSERT_EQ(batch.outcomes.size(), 2u);
    EXPECT_EQ(batch.outcomes[0].result, SaveResult::Saved);
    EXPECT_EQ(batch.outcomes[1].result, full ? SaveResult::Failed : SaveResult::Stopped);

    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dest))
        left.push_back(fs::relative(entry.path(), dest).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"DCIM", "DCIM/100CANON", "DCIM/100CANON/IMG_0001.JPG", "MISC",
                                              "MISC/KEEP"}));
}

INSTANTIATE_TEST_SUITE_P(Ends, SaveBatchFoldersTest, ::testing::Values(FindEnd::FullDisk, FindEnd::Stop),
                         [](const auto& info) { return info.param == FindEnd::FullDisk ? "FullDisk" : "Stop"; });

// A link put in the place of a folder the batch made is neither followed nor removed, and
// the folder it points to stays, empty as it is.
TEST_F(SaveBatchFoldersTest, ALinkInAMadeFolderPlaceIsLeftAlone)
{
    CTempFolder outside;
    fs::create_directory(outside.Path() / "SUB");
    const fs::path dest = m_tmp.Path() / "dest";
    fs::create_directory(dest);
    CVirtualFile* find = AddNamedFind("DCIM/101CANON/SUB/", "MVI_0002.MOV", 1300);
    g_hStopEvent.Reset(std::make_shared<CStopEvent>());
    CRecordingObserver page;
    page.m_onFileProgress = [&](uint64_t done) {
        if (done != 512)
            return;
        // While the find is written: its folder moves away and a link takes its place.
        fs::rename(dest / "DCIM/101CANON", m_tmp.Path() / "moved");
        fs::create_directory_symlink(outside.Path(), dest / "DCIM/101CANON");
        g_hStopEvent.Signal();
    };
    const SaveBatchResult batch = SaveBatch({find}, dest.string() + "/", false, &page);
    ASSERT_EQ(batch.outcomes.size(), 1u);
    EXPECT_EQ(batch.outcomes[0].result, SaveResult::Stopped);
    EXPECT_TRUE(fs::is_symlink(dest / "DCIM/101CANON"));
    EXPECT_TRUE(fs::is_directory(outside.Path() / "SUB"));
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
