// The unit sweep: which units are examined, which are claimed by finds, the progress
// protocol, the stop signal and the entries that finds become. The carve step is
// scripted here, so these tests do not depend on any recogniser.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

#include "carving/VirtualDriver.h"
#include "engine/Driver.h"
#include "platform/MemoryDevice.h"
#include "platform/StopEvent.h"
#include "TestSupport.h"

namespace {

// Runs SweepUnits over small unit ranges and checks which units it examined, what it reported and
// what it left in the tree. A test gives CScriptedDriver a map from unit to size; its recogniser
// answers from that map and logs each question, so m_visited shows the sweep's path exactly.
// CRecordingObserver collects the progress events and finds, and its callbacks let a test reject a
// find, signal the stop event or pull the device in mid-sweep. The stop event is global, so the
// tests that signal it share a fixture that installs and removes it.
constexpr uint32_t UNIT = 512;

// A recogniser that reports the finds it is given, by unit and size, and notes every
// unit it is asked about.
class CScriptedRecogniser : public IFileRecogniser {
public:
    explicit CScriptedRecogniser(std::map<uint32_t, uint32_t> finds) : m_finds(std::move(finds)) {}

    bool RecogniseAtUnit(uint32_t unit, FileTypeCode& type, uint32_t& size) override
    {
        // Noted before the lookup, so units without a find are logged too.
        m_visited.push_back(unit);
        auto find = m_finds.find(unit);
        if (find == m_finds.end())
            return false;
        // The type is fixed, which is why the entries expected below are all named IMAGE_n.JPG.
        type = FT_JPG;
        size = find->second;
        return true;
    }

    std::map<uint32_t, uint32_t> m_finds;
    std::vector<uint32_t> m_visited;
};

// A driver of 512-byte units over no device, with the scripted recogniser.
class CScriptedDriver : public CLogicalDriver {
public:
    // The initialiser of m_visited does two jobs: Script installs the recogniser in the base
    // class, which is already constructed by then, and the reference is bound to that recogniser's
    // own log. Replacing m_pRecogniser later would leave the reference dangling.
    CScriptedDriver(uint32_t first, uint32_t last, std::map<uint32_t, uint32_t> finds = {}, bool roundSizeOnDisk = true)
        : m_bRound(roundSizeOnDisk), m_visited(Script(std::move(finds)).m_visited)
    {
        m_nFirstUnit = first;
        m_nLastUnit = last;
        m_nHighestUnit = last;
        m_nUnitBytes = UNIT;
        m_nBytesPerSector = UNIT;
        m_nSectorsPerUnit = 1;
        // Called last, once the unit range and sizes are set. In the constructor body virtual
        // calls already reach this class's NewDirectory and NewFile.
        BuildTree();
    }

    bool m_bRound;
    std::vector<uint32_t>& m_visited;

protected:
    std::unique_ptr<CDirectory> NewDirectory() const override { return std::make_unique<CVirtualDirectory>(); }
    std::unique_ptr<CFSFile> NewFile() const override { return std::make_unique<CVirtualFile>(); }
    // With rounding, 1000 bytes take 1024 on disk; without it the size is passed through
    // unchanged.
    uint64_t SizeOnDisk(uint64_t size) const override { return m_bRound ? CLogicalDriver::SizeOnDisk(size) : size; }

private:
    CScriptedRecogniser& Script(std::map<uint32_t, uint32_t> finds)
    {
        auto recogniser = std::make_unique<CScriptedRecogniser>(std::move(finds));
        // The reference is taken before the move; moving the pointer leaves the object where it
        // is, so the reference stays good.
        CScriptedRecogniser& script = *recogniser;
        m_pRecogniser = std::move(recogniser);
        return script;
    }
};

// The units after which progress was reported: the units done count from the first one.
std::vector<uint32_t> ProgressUnits(const CRecordingObserver& sink, uint32_t first)
{
    // Other phases are dropped. With first = 2, a report of 31 units done means unit 32 was the
    // last one finished.
    std::vector<uint32_t> units;
    for (const ScanProgressEvent& event : sink.m_progress)
        if (event.phase == ScanPhase::Sweeping)
            units.push_back(static_cast<uint32_t>(first + event.unitsDone - 1));
    return units;
}

// One row of the claim table. The skipped set also decides the expected count: a find whose own
// unit is in it must never be reported.
struct ClaimCase {
    const char* name;
    uint32_t first;
    uint32_t last;
    std::map<uint32_t, uint32_t> finds;   // unit -> size
    std::set<uint32_t> skipped;           // units of the range that must not be examined
};

class SweepClaimTest : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(SweepClaimTest, ExaminesEveryUnclaimedUnitOnce)
{
    const ClaimCase& c = GetParam();
    CScriptedDriver driver(c.first, c.last, c.finds);
    // Starts at a wrong value, so a sweep that forgets to set the count fails even where no find
    // is expected.
    uint32_t found = 99;
    ASSERT_TRUE(driver.SweepUnits(nullptr, found));
    std::vector<uint32_t> expected;
    for (uint32_t u = c.first; u <= c.last; ++u)
        if (!c.skipped.count(u))
            expected.push_back(u);
    EXPECT_EQ(driver.m_visited, expected);
    // In AFindInsideAnotherIsNeverExamined unit 12 is skipped, so two scripted finds give a count
    // of one.
    uint32_t expectedFinds = 0;
    for (const auto& [unit, size] : c.finds)
        expectedFinds += c.skipped.count(unit) ? 0 : 1;
    EXPECT_EQ(found, expectedFinds);
}

// A find claims the units after its first one, with its size rounded up: 3 * 512 + 1 bytes at unit
// 10 cover units 10 to 13, so 11, 12 and 13 are skipped. The last unit of the range is examined
// whatever a find claims: 100000 bytes at unit 15 would run far past 20, yet only 16 to 19 are
// skipped. In EmptyRange first is greater than last, so nothing is visited and the find at 5 does
// not count.
INSTANTIATE_TEST_SUITE_P(
    Table, SweepClaimTest,
    ::testing::Values(
        ClaimCase{"ThreeUnitsAndOneByte", 2, 100, {{10, 3 * UNIT + 1}}, {11, 12, 13}},
        ClaimCase{"ExactMultiple", 2, 100, {{10, 2 * UNIT}}, {11}},
        ClaimCase{"OneByte", 2, 100, {{10, 1}}, {}},
        ClaimCase{"FindAtTheLastUnitClaimsNothingMore", 2, 20, {{20, 5000}}, {}},
        ClaimCase{"FindLargerThanTheRestStopsBeforeTheLastUnit", 2, 20, {{15, 100000}}, {16, 17, 18, 19}},
        ClaimCase{"FindJustBeforeTheLastUnit", 2, 20, {{19, 5000}}, {}},
        ClaimCase{"AFindInsideAnotherIsNeverExamined", 2, 40, {{10, 4 * UNIT}, {12, 100}}, {11, 12, 13}},
        ClaimCase{"BackToBackFinds", 2, 40, {{10, 2 * UNIT}, {12, 2 * UNIT}}, {11, 13}},
        ClaimCase{"SingleUnitRange", 7, 7, {{7, 10 * UNIT}}, {}},
        ClaimCase{"EmptyRange", 5, 1, {{5, 1}}, {5}}),
    [](const auto& info) { return std::string(info.param.name); });

// The points are multiples of 32 in unit numbers, not in units done: in the range 2 to 100 the
// first report comes at unit 32, when 31 units are done. Units 99 and 100 follow as the last two.
// The total is 100 - 2 + 1 = 99.
TEST(SweepProgress, ReportsEvery32UnitsAndTheLastTwo)
{
    CScriptedDriver driver(2, 100);
    CRecordingObserver sink;
    uint32_t found = 0;
    ASSERT_TRUE(driver.SweepUnits(&sink, found));
    // Stops the test here if events are missing, before the two elements are indexed.
    ASSERT_GE(sink.m_progress.size(), 2u);
    EXPECT_EQ(sink.m_progress[0], (ScanProgressEvent{ScanPhase::Preparing, 0, 99}));
    EXPECT_EQ(sink.m_progress[1], (ScanProgressEvent{ScanPhase::Started, 0, 99}));
    EXPECT_EQ(ProgressUnits(sink, 2), (std::vector<uint32_t>{32, 64, 96, 99, 100}));
    EXPECT_EQ(sink.m_progress.back(), (ScanProgressEvent{ScanPhase::Sweeping, 99, 99}));
    // The counters that other threads may read say the same.
    EXPECT_EQ(driver.m_sweepCounters.unitsDone.load(), 99u);
    EXPECT_EQ(driver.m_sweepCounters.unitsTotal.load(), 99u);
}

TEST(SweepProgress, ClaimedUnitsStillReportProgress)
{
    // The find covers units 30 to 33, so the report due at unit 32 falls on a unit that is
    // skipped. It must still come, or progress would stall across large finds.
    CScriptedDriver driver(2, 100, {{30, 4 * UNIT}});
    CRecordingObserver sink;
    uint32_t found = 0;
    ASSERT_TRUE(driver.SweepUnits(&sink, found));
    EXPECT_EQ(ProgressUnits(sink, 2), (std::vector<uint32_t>{32, 64, 96, 99, 100}));
    EXPECT_EQ(std::count(driver.m_visited.begin(), driver.m_visited.end(), 32u), 0);
}

TEST(SweepProgress, TinyAndEmptyRanges)
{
    const struct {
        uint32_t first, last;
        std::vector<uint32_t> progress;
    } table[] = {{0, 0, {0}}, {0, 1, {0, 1}}, {1, 2, {1, 2}}, {33, 34, {33, 34}}, {5, 1, {}}};
    for (const auto& row : table) {
        CScriptedDriver driver(row.first, row.last);
        CRecordingObserver sink;
        uint32_t found = 0;
        EXPECT_TRUE(driver.SweepUnits(&sink, found));
        EXPECT_EQ(ProgressUnits(sink, row.first), row.progress) << row.first << ".." << row.last;
        // The two extra events are Preparing and Started, which are sent even for the empty range
        // 5 to 1.
        EXPECT_EQ(sink.m_progress.size(), 2 + row.progress.size());
    }
}

// Without an observer nothing is reported and nobody can reject a find: it counts.
TEST(SweepProgress, WithoutAnObserverAFindCounts)
{
    CScriptedDriver driver(2, 100, {{10, 1000}});
    uint32_t found = 0;
    ASSERT_TRUE(driver.SweepUnits(nullptr, found));
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(driver.m_sweepCounters.finds.load(), 1u);
}

// Units claimed before the sweep (files known from the file system claim theirs there)
// are never examined; a find elsewhere claims what it covers, as always.
TEST(SweepClaims, UnitsClaimedBeforeTheSweepAreNotExamined)
{
    // The find at 10 covers two units, 10 and 11. The one at 30 lies inside the range claimed
    // below, so the recogniser is never asked about it and the count stays at one.
    CScriptedDriver driver(2, 100, {{10, 1000}, {30, 100}});
    CClaimedUnits claimed;
    ASSERT_TRUE(claimed.Allocate(100));
    claimed.SetRange(25, 10);   // units 25 .. 34
    uint32_t found = 0;
    ASSERT_TRUE(driver.SweepUnits(nullptr, found, claimed));
    EXPECT_EQ(found, 1u);
    for (uint32_t unit = 25; unit < 35; ++unit)
        EXPECT_EQ(std::count(driver.m_visited.begin(), driver.m_visited.end(), unit), 0) << unit;
    EXPECT_EQ(driver.m_visited.size(), 99u - 10u - 1u);   // and unit 11, covered by the find at 10
}

// Gives each test a fresh, unsignalled event and removes it afterwards, so that a signal cannot
// stop the sweeps of later tests.
class SweepStopTest : public ::testing::Test {
protected:
    void SetUp() override { g_hStopEvent.Reset(std::make_shared<CStopEvent>()); }
    void TearDown() override { g_hStopEvent.Reset(); }
};

TEST_F(SweepStopTest, StopsAfterTheCurrentUnitAndKeepsTheFindsSoFar)
{
    CScriptedDriver driver(2, 1000, {{10, 100}, {20, 100}, {30, 100}});
    CRecordingObserver sink;
    // Signals from inside the report of the second find, at unit 20. Returning true keeps that
    // find in the count, and the find at 30 is never reached.
    sink.m_onFound = [](CFSFile* file) {
        if (file->m_strName == "IMAGE_2.JPG")
            g_hStopEvent.Signal();
        return true;
    };
    uint32_t found = 0;
    EXPECT_FALSE(driver.SweepUnits(&sink, found));
    EXPECT_EQ(found, 2u);
    EXPECT_EQ(driver.m_visited.back(), 20u);
    EXPECT_EQ(driver.m_pLostFiles->ChildCount(), 2u);
}

TEST_F(SweepStopTest, ASignalledStopBeforeTheFirstUnitExaminesNothing)
{
    g_hStopEvent.Signal();
    CScriptedDriver driver(2, 100);
    CRecordingObserver sink;
    // Must be set to 0 even when the sweep ends before its first unit.
    uint32_t found = 5;
    EXPECT_FALSE(driver.SweepUnits(&sink, found));
    EXPECT_TRUE(driver.m_visited.empty());
    EXPECT_EQ(found, 0u);
    // Preparing and Started are still sent before the stop takes effect; no Sweeping event
    // follows.
    EXPECT_EQ(sink.m_progress.size(), 2u);
}

// A sweep without an observer runs to its end and returns true even though the event is already
// signalled, so a caller that wants to be able to stop must pass one.
TEST_F(SweepStopTest, WithoutASinkTheStopSignalIsNotPolled)
{
    g_hStopEvent.Signal();
    CScriptedDriver driver(2, 100);
    uint32_t found = 0;
    EXPECT_TRUE(driver.SweepUnits(nullptr, found));
    EXPECT_EQ(driver.m_visited.size(), 99u);
}

TEST(SweepFinds, BecomeNumberedEntriesInLostFiles)
{
    CScriptedDriver driver(2, 100, {{10, 1000}, {40, 1024}});
    CRecordingObserver sink;
    // The entry's times come from the clock during the sweep, so they are checked against readings
    // taken on both sides of it rather than one exact value.
    const int64_t before = std::time(nullptr);
    uint32_t found = 0;
    ASSERT_TRUE(driver.SweepUnits(&sink, found));
    const int64_t after = std::time(nullptr);
    ASSERT_EQ(driver.m_pLostFiles->ChildCount(), 2u);
    auto* first = dynamic_cast<CVirtualFile*>(driver.m_pLostFiles->Child(0));
    auto* second = dynamic_cast<CVirtualFile*>(driver.m_pLostFiles->Child(1));
    // Ends the test if either entry is of another type, since both pointers are dereferenced
    // below.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->m_strName, "IMAGE_1.JPG");
    EXPECT_EQ(second->m_strName, "IMAGE_2.JPG");
    EXPECT_EQ(first->GetType(), "JPG");
    EXPECT_EQ(first->m_nSize, 1000u);
    EXPECT_EQ(first->m_nSizeOnDisk, 1024u);
    EXPECT_EQ(second->m_nSizeOnDisk, 1024u);
    EXPECT_EQ(first->GetFirstUnit(), 10u);
    EXPECT_EQ(first->m_nStatus, FILE_STATUS_EXCELLENT);
    EXPECT_EQ(first->m_dwAttributes, 0u);
    EXPECT_EQ(first->m_pParent, driver.m_pLostFiles);
    EXPECT_EQ(first->m_pDriver, &driver);
    EXPECT_GE(first->m_tCreated, before);
    EXPECT_LE(first->m_tCreated, after);
    EXPECT_EQ(first->m_tModified, first->m_tCreated);
    EXPECT_EQ(first->m_tAccessed, first->m_tCreated);
    // The observer is handed the very objects that stand in the tree, in the order they were
    // found.
    EXPECT_EQ(sink.m_found, (std::vector<CFSFile*>{first, second}));
}

TEST(SweepFinds, SizeOnDiskIsTheSizeWhenTheDriverDoesNotRound)
{
    CScriptedDriver driver(2, 100, {{10, 1000}}, false);
    uint32_t found = 0;
    ASSERT_TRUE(driver.SweepUnits(nullptr, found));
    EXPECT_EQ(driver.m_pLostFiles->Child(0)->m_nSizeOnDisk, 1000u);
}

// The callback's false answer only affects the count. The rejected find at 10 keeps its entry, and
// units 11 and 12 stay claimed.
TEST(SweepFinds, RejectedFindsStayAndClaimButDoNotCount)
{
    CScriptedDriver driver(2, 100, {{10, 3 * UNIT}, {20, 100}});
    CRecordingObserver sink;
    sink.m_onFound = [](CFSFile* file) { return file->m_strName != "IMAGE_1.JPG"; };
    uint32_t found = 0;
    ASSERT_TRUE(driver.SweepUnits(&sink, found));
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(driver.m_pLostFiles->ChildCount(), 2u);
    EXPECT_EQ(std::count(driver.m_visited.begin(), driver.m_visited.end(), 11u), 0);
}

TEST(SweepFinds, ARescanFindsTheSameFilesUnderTheSameNames)
{
    CScriptedDriver driver(2, 100, {{10, 1000}, {50, 70}});
    std::vector<std::string> names[2];
    for (auto& run : names) {
        // Both runs start from an empty folder, and numbering must begin at 1 again. Clearing
        // m_visited empties the recogniser's own log.
        driver.m_pLostFiles->DestroyChildren();
        driver.m_visited.clear();
        uint32_t found = 0;
        ASSERT_TRUE(driver.SweepUnits(nullptr, found));
        EXPECT_EQ(found, 2u);
        for (size_t i = 0; i < driver.m_pLostFiles->ChildCount(); ++i)
            run.push_back(driver.m_pLostFiles->Child(i)->m_strName);
    }
    EXPECT_EQ(names[0], names[1]);
    EXPECT_EQ(names[0], (std::vector<std::string>{"IMAGE_1.JPG", "IMAGE_2.JPG"}));
}

// The script does hold a find at unit 10, so the false results and the empty folder come from the
// null arguments, not from a lack of finds.
TEST(SweepFinds, CarveWithoutABitmapFindsNothing)
{
    CScriptedDriver driver(2, 100, {{10, 100}});
    EXPECT_FALSE(driver.CarveAtUnit(10, nullptr, nullptr));
    EXPECT_FALSE(driver.AddFind(10, 100, FT_JPG, nullptr, nullptr));
    EXPECT_EQ(driver.m_pLostFiles->ChildCount(), 0u);
}

TEST(ClaimedUnits, BitsAreLeastSignificantFirstAndOutOfRangeIsClear)
{
    CClaimedUnits bits;
    // Checking both neighbours of unit 9 shows that setting one unit leaves those beside it clear.
    ASSERT_TRUE(bits.Allocate(17));
    bits.Set(9);
    EXPECT_TRUE(bits.Test(9));
    EXPECT_FALSE(bits.Test(8));
    EXPECT_FALSE(bits.Test(10));
    bits.Set(1000000);   // beyond the bitmap: ignored
    EXPECT_FALSE(bits.Test(1000000));
    // Never allocated, so even unit 0 must read as unclaimed.
    CClaimedUnits none;
    EXPECT_FALSE(none.Test(0));
}

// A device that goes away when told to, as a card pulled out of its reader.
class CPulledDevice : public CMemoryDevice {
public:
    CPulledDevice() : CMemoryDevice(std::vector<uint8_t>(64 * UNIT)) {}
    bool ReadAt(uint64_t offset, void* buffer, size_t bytes) override
    {
        // Once pulled, the read fails before the memory is touched and the caller's buffer is left
        // as it was.
        return !m_bPulled && CMemoryDevice::ReadAt(offset, buffer, bytes);
    }
    bool Present() const override { return !m_bPulled; }
    bool m_bPulled = false;
};

TEST(SweepEnd, APulledCardEndsTheSweepWithTheFindsSoFar)
{
    auto device = std::make_shared<CPulledDevice>();
    // The range runs far beyond the 64 units of the device. That does not matter to the scripted
    // recogniser, which reads nothing, and it leaves a long way to go after the pull.
    CScriptedDriver driver(2, 5000, {{10, 3 * UNIT}, {40, UNIT}, {4000, UNIT}});
    driver.m_hDevice = device;
    CRecordingObserver sink;
    sink.m_onFound = [&](CFSFile* file) {
        if (file->m_strName == "IMAGE_2.JPG")
            device->m_bPulled = true;   // pulled just after the second find
        return true;
    };
    uint32_t found = 0;
    EXPECT_FALSE(driver.SweepUnits(&sink, found));
    EXPECT_TRUE(driver.DeviceLost());
    // The find at unit 4000 must be missing: only those at 10 and 40 came before the loss.
    EXPECT_EQ(found, 2u);
    EXPECT_EQ(driver.m_pLostFiles->ChildCount(), 2u);
    // It stops at the next progress point instead of asking for every unit left.
    EXPECT_LE(driver.m_visited.back(), 64u);
    // The pull happens at unit 40, so the last report is the one for unit 32; the point at 64 may
    // notice the loss but must not report progress.
    EXPECT_LE(ProgressUnits(sink, 2).back(), 40u);

    // A device that stays is swept to the end.
    device->m_bPulled = false;
    CScriptedDriver whole(2, 5000, {{10, UNIT}});
    whole.m_hDevice = device;
    // The sink still has the callback that pulls the device at IMAGE_2.JPG. This driver has a
    // single find, so it never fires.
    EXPECT_TRUE(whole.SweepUnits(&sink, found));
    EXPECT_FALSE(whole.DeviceLost());
}

} // namespace
