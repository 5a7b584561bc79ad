// What a scan reports to on the command line: the progress of the sweep (a live bar on
// a terminal, plain lines every few seconds otherwise) and each find as it is made.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/ScanObserver.h"

class CLogicalDriver;
class CStatusLine;

class CScanSink : public IScanObserver {
public:
    using FindHandler = std::function<void(CFSFile& file)>;

    CScanSink(const CLogicalDriver& driver, CStatusLine& status, FindHandler onFind);

    void OnProgress(ScanPhase phase, uint64_t unitsDone, uint64_t unitsTotal) override;
    // The command line keeps every find: nothing is decoded, so nothing is rejected.
    FindVerdict OnFound(CFSFile& find, CFindBytes& bytes) override;

    uint32_t Finds() const { return m_nFinds; }
    uint64_t UnitsDone() const { return m_nUnitsDone; }
    uint64_t UnitsTotal() const { return m_nUnitsTotal; }
    double SecondsSweeping() const;
    // Bytes per second over the units handled so far.
    double BytesPerSecond() const;

private:
    void Report(bool force);
    std::string ProgressText(bool bar) const;

    const CLogicalDriver& m_driver;
    CStatusLine& m_status;
    FindHandler m_onFind;
    uint64_t m_nUnitsTotal = 0;
    uint64_t m_nUnitsDone = 0;
    uint32_t m_nFinds = 0;
    bool m_bStarted = false;
    std::chrono::steady_clock::time_point m_tStart;
    std::chrono::steady_clock::time_point m_tLastReport;
};
