#include "cli/FindReport.h"

#include <cinttypes>
#include <cstdio>

#include "engine/DirEntry.h"
#include "cli/UnreadableReport.h"
#include "engine/Driver.h"

std::string FindLine(CFSFile& file)
{
    char line[512];
    std::snprintf(line, sizeof line, "%-14s %-4s %12" PRIu64 " bytes  %-10s at byte %" PRIu64, file.GetName().c_str(),
                  file.GetType().c_str(), file.GetSize(), ("(" + FormatSizeText(file.GetSize(), false) + ")").c_str(),
                  file.GetContentOffset());
    const std::string damage = DamageText(file.UnreadableBytes());
    return damage.empty() ? std::string(line) : std::string(line) + "  (" + damage + ")";
}

nlohmann::ordered_json FindJson(CFSFile& file)
{
    return {
        {"name", file.GetName()},
        {"type", file.GetType()},
        {"size", file.GetSize()},
        {"first_unit", file.GetFirstUnit()},
        {"byte_offset", file.GetContentOffset()},
        {"unreadable_bytes", file.UnreadableBytes()},
    };
}

nlohmann::ordered_json SourceJson(const std::string& source, const CLogicalDriver& driver)
{
    return {
        {"source", source},
        {"device", driver.m_strDevicePath},
        {"file_system", driver.GetFileSystemName()},
        {"unit_size", driver.m_nUnitBytes},
        {"unit_count", driver.m_nUnitCount},
        {"first_unit", driver.m_nFirstUnit},
        {"last_unit", driver.m_nLastUnit},
    };
}

std::string ShortSize(double bytes)
{
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%.0f %s", bytes, units[unit]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", bytes, units[unit]);
    return text;
}
