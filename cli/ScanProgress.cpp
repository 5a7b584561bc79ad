#include "cli/ScanProgress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/StatusLine.h"
#include "engine/DirEntry.h"
#include "engine/Driver.h"

namespace {

using Clock = std::chrono::steady_clock;

// A terminal is redrawn a few times a second; a log gets a line every few seconds.
constexpr auto TERMINAL_INTERVAL = std::chrono::milliseconds(100);
constexpr auto PLAIN_INTERVAL = std::chrono::seconds(5);

uint64_t RangeSize(const CLogicalDriver& driver)
{
    if (driver.m_nFirstUnit > driver.m_nLastUnit)
        return 0;
    return uint64_t(driver.m_nLastUnit) - driver.m_nFirstUnit + 1;
}

} // namespace

CScanSink::CScanSink(const CLogicalDriver& driver, CStatusLine& status, FindHandler onFind)
    : m_driver(driver), m_status(status), m_onFind(std::move(onFind)), m_nUnitsTotal(RangeSize(driver))
{
}

void CScanSink::OnProgress(ScanPhase phase, uint64_t unitsDone, uint64_t unitsTotal)
{
    switch (phase) {
    case ScanPhase::Preparing:
        m_status.Show("Preparing...");
        break;
    case ScanPhase::Started:
        m_bStarted = true;
        m_tStart = m_tLastReport = Clock::now();
        Report(true);
        break;
    case ScanPhase::Sweeping:
        m_nUnitsTotal = unitsTotal;
        m_nUnitsDone = std::min(unitsDone, unitsTotal);
        Report(m_nUnitsDone == m_nUnitsTotal);
        break;
    }
}

FindVerdict CScanSink::OnFound(CFSFile& find, CFindBytes&)
{
    ++m_nFinds;
    if (m_onFind) {
        m_status.Clear();
        m_onFind(find);
        Report(true);
    }
    return FindVerdict::Accepted;
}

double CScanSink::SecondsSweeping() const
{
    if (!m_bStarted)
        return 0;
    return std::chrono::duration<double>(Clock::now() - m_tStart).count();
}

double CScanSink::BytesPerSecond() const
{
    double seconds = SecondsSweeping();
    if (seconds <= 0)
        return 0;
    return double(m_nUnitsDone) * m_driver.m_nUnitBytes / seconds;
}

std::string CScanSink::ProgressText(bool bar) const
{
    double fraction = m_nUnitsTotal ? double(m_nUnitsDone) / double(m_nUnitsTotal) : 1.0;
    double rate = BytesPerSecond();
    std::string left = "--:--";
    if (rate > 0 && m_nUnitsDone > 0) {
        double bytesLeft = double(m_nUnitsTotal - m_nUnitsDone) * m_driver.m_nUnitBytes;
        left = FormatDuration(bytesLeft / rate);
    }
    char text[256];
    std::snprintf(text, sizeof text, "%5.1f%%  %llu/%llu units  %.1f MB/s  %u %s  %s left", fraction * 100.0,
                  static_cast<unsigned long long>(m_nUnitsDone), static_cast<unsigned long long>(m_nUnitsTotal),
                  rate / 1e6, m_nFinds, m_nFinds == 1 ? "find" : "finds", left.c_str());
    if (!bar)
        return std::string("scanning: ") + text;

    // The bar takes what the terminal has left beside the figures, within reason.
    int room = m_status.Width() - 1 - static_cast<int>(std::strlen(text)) - 3;
    int width = std::clamp(room, 0, 40);
    std::string line;
    if (width >= 10) {
        int filled = static_cast<int>(fraction * width + 0.5);
        line = "[" + std::string(filled, '#') + std::string(width - filled, '-') + "] ";
    }
    return line + text;
}

void CScanSink::Report(bool force)
{
    if (!m_bStarted)
        return;
    Clock::time_point now = Clock::now();
    auto interval = m_status.IsLive() ? std::chrono::duration_cast<Clock::duration>(TERMINAL_INTERVAL)
                                      : std::chrono::duration_cast<Clock::duration>(PLAIN_INTERVAL);
    if (!force && now - m_tLastReport < interval)
        return;
    if (m_status.IsLive()) {
        m_tLastReport = now;
        m_status.Show(ProgressText(true));
    } else if (!force || m_nUnitsDone == m_nUnitsTotal) {
        // Plain output: periodic lines only, and none for the start or for each find.
        if (now - m_tLastReport < interval && m_nUnitsDone != m_nUnitsTotal)
            return;
        m_tLastReport = now;
        std::fprintf(stderr, "%s\n", ProgressText(false).c_str());
    }
}
