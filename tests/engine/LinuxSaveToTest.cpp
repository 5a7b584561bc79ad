// Saving a find where Linux's own file kinds and file systems matter: a destination that
// fills up (the folders a failed find made go again), links, pipes, devices and sockets in
// the way, and the ".part" files a second Ctrl-C removes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "SaveToTestSupport.h"

namespace {

// A small tmpfs mounted for one test: a destination that really fills up. Mounting
// needs root, which the test machines give.
class CSmallTmpfs {
public:
    CSmallTmpfs(const fs::path& where, const char* size) : m_path(where)
    {
        fs::create_directories(where);
        const std::string options = std::string("size=") + size + ",mode=0755";
        if (::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            m_bMounted = true;
        else
            m_strError = std::strerror(errno);
    }
    ~CSmallTmpfs()
    {
        if (m_bMounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_bMounted; }
    const std::string& Error() const { return m_strError; }

private:
    fs::path m_path;
    bool m_bMounted = false;
    std::string m_strError;
};

// A full destination: the write fails part way (in the middle of the content, or when
// the last bytes are flushed), the failure names the find's file and the system's reason,
// and nothing is left in the folder: no file under the name, no ".part". The space comes
// back, so a smaller find fits afterwards.
TEST_F(SaveToTest, AFullDiskFailsTheWriteAndLeavesNothing)
{
    ASSERT_EQ(::geteuid(), 0u) << "mounting the small tmpfs needs root";
    const fs::path folder = m_tmp.Path() / "full";
    CSmallTmpfs disk(folder, "64k");
    ASSERT_TRUE(disk.Mounted()) << disk.Error();

    auto big = std::make_unique<CVirtualDriver>();
    DriveInfo info;
    info.totalSectors = 512;
    big->AttachPhysicalDrive(std::make_shared<CMemoryDevice>(RandomBytes(512 * 512, 5)), info);
    ASSERT_TRUE(big->Open(DRIVE_FIXED, "Card", true));
    for (uint64_t size : {200 * 1024, 80 * 1024}) {   // past the stdio buffer, and within it
        auto* file = new CVirtualFile;
        file->m_pDriver = big.get();
        file->m_pParent = big->m_pLostFiles;
        file->m_strName = "BIG_" + std::to_string(size / 1024) + ".BMP";
        file->m_nSize = size;
        file->m_extents = {big->UnitRunExtent(10, size)};
        big->m_pLostFiles->AppendChild(file);
        const std::string target = folder.string() + "/" + file->m_strName;
        bool replaceAll = false;
        CRecordingObserver page;
        const SaveOutcome outcome = file->SaveTo(folder.string() + "/", false, &page, &replaceAll);
        EXPECT_EQ(outcome.result, SaveResult::Failed) << file->m_strName;
        EXPECT_EQ(outcome.reason, SaveReason::CannotWrite);
        EXPECT_EQ(outcome.systemText, target + ": " + std::strerror(ENOSPC));
        EXPECT_EQ(outcome.reasonText, "The file '" + file->m_strName + "' could not be saved in the folder '" +
                                          folder.string() + "':\n" + std::strerror(ENOSPC));
        EXPECT_EQ(page.m_errors, (std::vector<SaveError>{{SaveReason::CannotWrite, outcome.reasonText}}));
        EXPECT_TRUE(Names(folder).empty()) << file->m_strName;
    }
    bool replaceAll = false;
    EXPECT_EQ(Find(0)->SaveTo(folder.string() + "/", false, nullptr, &replaceAll).result, SaveResult::Saved);
    EXPECT_EQ(ReadText(folder / "IMAGE_1.JPG"), Content(0));
    EXPECT_EQ(Names(folder), std::vector<std::string>{"IMAGE_1.JPG"});
}

// A process that ends at once (a second Ctrl-C) removes the ".part" files it is writing.
TEST_F(SaveToTest, PartFilesBeingWrittenCanBeRemovedFromASignalHandler)
{
    const std::string part = m_folder + "IMAGE_1.JPG.part";
    bool removed = false;
    CRecordingObserver page;
    page.m_onFileProgress = [&](uint64_t done) {
        if (done == 512 && fs::exists(part)) {
            RemovePartFilesBeingWritten();
            removed = !fs::exists(part);
        }
    };
    bool replaceAll = false;
    // The file vanishes under the writer (the save then fails); what matters here is the removal.
    Find(0)->SaveTo(m_folder, false, &page, &replaceAll);
    EXPECT_TRUE(removed);
    // Once a save is over, nothing of it is left to remove.
    EXPECT_EQ(Find(1)->SaveTo(m_folder, false, nullptr, &replaceAll).result, SaveResult::Saved);
    RemovePartFilesBeingWritten();
    EXPECT_EQ(ReadText(m_folder + "IMAGE_2.JPG"), Content(1));
}

// Everything below a folder, without following links: names, kinds, link targets, contents.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status status = it->symlink_status();
        std::string what;
        if (fs::is_symlink(status))
            what = "link to " + fs::read_symlink(it->path()).string();
        else if (fs::is_regular_file(status))
            what = "file " + ReadText(it->path());
        else if (fs::is_directory(status))
            what = "folder";
        else
            what = "special " + std::to_string(int(status.type()));
        tree[fs::relative(it->path(), root).string()] = what;
    }
    return tree;
}

// What a test plants under a name in the save folder; `outside` is a sibling folder.
using Plant = void (*)(const fs::path& at, const fs::path& outside);

void LinkToFile(const fs::path& at, const fs::path&) { fs::create_symlink("../outside/victim", at); }
void DanglingLink(const fs::path& at, const fs::path&) { fs::create_symlink("../outside/missing", at); }
void LinkToFolder(const fs::path& at, const fs::path&) { fs::create_symlink("../outside/inner", at); }
void AbsoluteLink(const fs::path& at, const fs::path& outside) { fs::create_symlink(outside / "victim", at); }
void Folder(const fs::path& at, const fs::path&) { fs::create_directory(at); }
void Fifo(const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }
void Device(const fs::path& at, const fs::path&)
{
    ASSERT_EQ(::geteuid(), 0u) << "making a device node needs root";
    ASSERT_EQ(::mknod(at.c_str(), S_IFCHR | 0644, makedev(1, 3)), 0) << std::strerror(errno);
}
void Socket(const fs::path& at, const fs::path&)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, at.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd);
}

struct InTheWayCase {
    const char* name;
    Plant plant;
    const char* kind;   // as the message says it
};

// A save folder and, beside it, a folder that must never change.
class SaveToOutsideTest : public SaveToTest {
protected:
    void SetUp() override
    {
        SaveToTest::SetUp();
        m_save = m_tmp.Path() / "save";
        m_outside = m_tmp.Path() / "outside";
        fs::create_directories(m_save);
        fs::create_directories(m_outside / "inner");
        WriteText(m_outside / "victim", "victim");
        WriteText(m_outside / "inner" / "kept", "kept");
    }
    fs::path m_save, m_outside;
};

class SaveToInTheWayTest : public SaveToOutsideTest, public ::testing::WithParamInterface<std::tuple<InTheWayCase, int>> {};

// A name held by a link (to a file, to a folder, dangling), a folder, a pipe, a device or
// a socket: whatever the overwrite answer, nothing is written through it or over it,
// nothing outside the save folder changes, and the owner hears what is in the way.
// Without an owner (the thumbnail and preview copies) the save fails the same way.
TEST_P(SaveToInTheWayTest, IsLeftAloneAndReported)
{
    const auto& [c, mode] = GetParam();
    const bool withOwner = mode != 2;
    const fs::path at = m_save / "IMAGE_1.JPG";
    c.plant(at, m_outside);
    const auto outsideBefore = Snapshot(m_outside);
    const auto saveBefore = Snapshot(m_save);

    CRecordingObserver page;
    page.m_answers = {OverwriteAnswer::Yes};
    bool replaceAll = mode == 1;
    const SaveOutcome outcome = Find(0)->SaveTo(m_save.string() + "/", false, withOwner ? &page : nullptr, &replaceAll);
    EXPECT_EQ(outcome.result, SaveResult::Skipped);
    EXPECT_EQ(outcome.reason, SaveReason::NameNotAFile);
    EXPECT_EQ(Snapshot(m_outside), outsideBefore);
    EXPECT_EQ(Snapshot(m_save), saveBefore);
    EXPECT_FALSE(fs::exists(m_outside / "missing"));
    const std::string refusal = std::string("This folder already contains ") + c.kind +
                                " called 'IMAGE_1.JPG', not a file. It was left as it is, and the find was not saved.";
    EXPECT_EQ(outcome.reasonText, refusal);
    if (withOwner) {
        EXPECT_TRUE(page.m_questions.empty());   // no overwrite question, only the refusal
        EXPECT_EQ(page.m_errors, (std::vector<SaveError>{{SaveReason::NameNotAFile, refusal}}));
    }
    EXPECT_NE(Find(0)->SaveTo(m_save.string() + "/", false, nullptr, &replaceAll).result, SaveResult::Saved);
    EXPECT_EQ(Snapshot(m_outside), outsideBefore);
}

std::string InTheWayCaseName(const ::testing::TestParamInfo<std::tuple<InTheWayCase, int>>& info)
{
    static const char* const modes[] = {"Asked", "ReplaceAll", "NoOwner"};
    return std::string(std::get<0>(info.param).name) + modes[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveToInTheWayTest,
    ::testing::Combine(::testing::Values(InTheWayCase{"LinkToFile", LinkToFile, "a symbolic link"},
                                         InTheWayCase{"DanglingLink", DanglingLink, "a symbolic link"},
                                         InTheWayCase{"LinkToFolder", LinkToFolder, "a symbolic link"},
                                         InTheWayCase{"AbsoluteLink", AbsoluteLink, "a symbolic link"},
                                         InTheWayCase{"Folder", Folder, "a folder"},
                                         InTheWayCase{"Fifo", Fifo, "a named pipe (FIFO)"},
                                         InTheWayCase{"Device", Device, "a device"},
                                         InTheWayCase{"Socket", Socket, "a socket"}),
                       ::testing::Values(0, 1, 2)),
    InTheWayCaseName);

struct PartCase {
    const char* name;
    Plant plant;
    SaveResult result;
};

// What a save page sees of a find: saved, or skipped because a non-file has the name.
SaveResult SavedOrSkipped(const SaveOutcome& outcome)
{
    EXPECT_TRUE(outcome.result == SaveResult::Saved || outcome.reason == SaveReason::NameNotAFile);
    return outcome.result;
}

// "<name>.part" already there: a file or a link left by a save that was cut short goes
// (only its entry; the file a link names keeps its bytes) and the find is saved; a
// folder or other non-file stays and the find is not saved.
TEST_F(SaveToOutsideTest, AStalePartFileOrLinkGoesAnythingElseStays)
{
    auto staleFile = [](const fs::path& at, const fs::path&) { WriteText(at, "stale"); };
    const PartCase cases[] = {
        {"stale file", staleFile, SaveResult::Saved},
        {"link to a file", LinkToFile, SaveResult::Saved},
        {"dangling link", DanglingLink, SaveResult::Saved},
        {"folder", Folder, SaveResult::Skipped},
        {"pipe", Fifo, SaveResult::Skipped},
    };
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path at = m_save / "IMAGE_1.JPG.part";
        c.plant(at, m_outside);
        const auto outsideBefore = Snapshot(m_outside);
        CRecordingObserver page;
        bool replaceAll = false;
        EXPECT_EQ(SavedOrSkipped(Find(0)->SaveTo(m_save.string() + "/", false, &page, &replaceAll)), c.result);
        EXPECT_EQ(Snapshot(m_outside), outsideBefore);
        if (c.result == SaveResult::Saved) {
            EXPECT_EQ(ReadText(m_save / "IMAGE_1.JPG"), Content(0));
            EXPECT_EQ(Names(m_save), std::vector<std::string>{"IMAGE_1.JPG"});
            EXPECT_TRUE(page.m_errors.empty());
        } else {
            EXPECT_FALSE(fs::exists(m_save / "IMAGE_1.JPG"));
            EXPECT_EQ(Names(m_save), std::vector<std::string>{"IMAGE_1.JPG.part"});
            ASSERT_EQ(page.m_errors.size(), 1u);
            EXPECT_NE(page.m_errors[0].text.find("called 'IMAGE_1.JPG.part', not a file"), std::string::npos);
        }
        fs::remove_all(m_save);
        fs::create_directory(m_save);
    }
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

} // namespace
