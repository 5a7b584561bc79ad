// The cost of the pass of names against the whole scan of a FAT or NTFS volume.
//
//   snapmend-names-bench IMAGE [RUNS] [names|carving]
//
// Opens IMAGE with the FAT driver (else the NTFS driver) and scans it RUNS times (default 3)
// for JPEGs, with the names read first, then RUNS times with carving alone (or only the one
// mode named: a slow card behind a fresh mount is read cold that way). For each scan it prints the time
// of the pass of names (from the start of the scan to the start of the sweep: the table,
// the directories and the signature test of every file), the sweep, the whole, and how
// many pictures came back by name and how many were carved.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/DirEntry.h"
#include "engine/Driver.h"
#include "fat/FATDriver.h"
#include "ntfs/NTFSDriver.h"

namespace {

using Clock = std::chrono::steady_clock;

// Notes when the sweep starts; counts the finds by where they come from.
class CTimingObserver : public IScanObserver {
public:
    void OnProgress(ScanPhase phase, uint64_t, uint64_t) override
    {
        if (phase == ScanPhase::Started && m_sweepStart == Clock::time_point{})
            m_sweepStart = Clock::now();
    }
    FindVerdict OnFound(CFSFile& find, CFindBytes&) override
    {
        ++(find.GetOrigin() == FindOrigin::Carved ? m_carved : m_named);
        return FindVerdict::Accepted;
    }
    Clock::time_point m_sweepStart{};
    unsigned m_named = 0, m_carved = 0;
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s IMAGE [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string only = argc > 3 ? argv[3] : "";
    std::unique_ptr<CLogicalDriver> opened = std::make_unique<CFATDriver>();
    opened->m_strDevicePath = argv[1];
    if (!opened->Open(DRIVE_REMOVABLE, "bench", false)) {
        opened = std::make_unique<CNTFSDriver>();
        opened->m_strDevicePath = argv[1];
        if (!opened->Open(DRIVE_FIXED, "bench", false)) {
            std::fprintf(stderr, "%s: neither a FAT nor an NTFS volume\n", argv[1]);
            return 1;
        }
    }
    CLogicalDriver& driver = *opened;
    std::printf("%-10s %10s %10s %10s %8s %8s %8s\n", "scan", "names s", "sweep s", "total s", "names %", "named",
                "carved");
    for (const bool names : {true, false}) {
        if (!only.empty() && only != (names ? "names" : "carving"))
            continue;
        for (int run = 0; run < runs; ++run) {
            CTimingObserver observer;
            uint32_t found = 0;
            const Clock::time_point start = Clock::now();
            if (!driver.Scan(&observer, found, names)) {
                std::fprintf(stderr, "the scan failed\n");
                return 1;
            }
            const Clock::time_point end = Clock::now();
            const double pass = Seconds(observer.m_sweepStart - start);
            const double total = Seconds(end - start);
            std::printf("%-10s %10.3f %10.3f %10.3f %7.1f%% %8u %8u\n", names ? "names" : "carving", pass,
                        total - pass, total, 100.0 * pass / total, observer.m_named, observer.m_carved);
            std::fflush(stdout);
        }
    }
    return 0;
}
