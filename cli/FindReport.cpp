/*
 * Turns a find or its source into text or JSON for the caller to print; nothing is written here.
 * FindLine and FindJson read the same properties of the file, but each treats a carved find as a
 * special case. The line leaves out its status word, while the JSON names the status and sets the
 * times to null.
 */
#include "cli/FindReport.h"

#include <cinttypes>
#include <cstdio>

#include "engine/DirEntry.h"
#include "cli/UnreadableReport.h"
#include "engine/Driver.h"

std::string FindLine(CFSFile& file, bool withFolders)
{
    const std::string path = withFolders ? file.GetFolderBelowRoot() + file.GetName() : file.GetName();
    char line[512];
    std::snprintf(line, sizeof line, "%-14s %-4s %12" PRIu64 " bytes  %-10s at byte %" PRIu64, path.c_str(),
                  file.GetType().c_str(), file.GetSize(), ("(" + FormatSizeText(file.GetSize(), false) + ")").c_str(),
                  file.GetContentOffset());
    // The status and the damage note are appended to the string, so the size of the buffer above
    // does not limit them.
    std::string text = line;
    if (file.GetOrigin() != FindOrigin::Carved)
        text += std::string(", ") + FindOriginWord(file.GetOrigin());
    const std::string damage = DamageText(file.UnreadableBytes());
    if (!damage.empty())
        text += "  (" + damage + ")";
    return text;
}

namespace {

// "2024-05-01T10:20:30" in local time, as the card's clock wrote it; null for no time.
nlohmann::ordered_json TimeJson(int64_t time)
{
    if (time <= 0)
        return nullptr;
    const std::string text = FormatTimeText(time, true);   // "2024/05/01 10:20:30"
    // The edits below rely on fixed positions, so a text of another length, or a year starting
    // with 0, counts as no time.
    if (text.size() != 19 || text[0] == '0')
        return nullptr;
    std::string iso = text;
    // Positions 4 and 7 hold the slashes and 10 the space.
    iso[4] = iso[7] = '-';
    iso[10] = 'T';
    return iso;
}

} // namespace

nlohmann::ordered_json FindJson(CFSFile& file)
{
    nlohmann::ordered_json extents = nlohmann::ordered_json::array();
    // A hole has a length but no offset, so readers must look for the "hole" key first.
    for (const ByteExtent& extent : file.m_extents) {
        if (extent.isHole)
            extents.push_back({{"hole", true}, {"length", extent.length}});
        else
            extents.push_back({{"offset", extent.offset}, {"length", extent.length}});
    }
    const FindOrigin origin = file.GetOrigin();
    // Stays null for a carved find; otherwise it becomes an object in which each time may itself
    // be null.
    nlohmann::ordered_json times = nullptr;
    if (origin != FindOrigin::Carved)
        times = {{"created", TimeJson(file.m_tCreated)},
                 {"modified", TimeJson(file.m_tModified)},
                 {"accessed", TimeJson(file.m_tAccessed)}};
    // The braces become a JSON object only because each entry is a pair that starts with a string.
    return {
        {"name", file.GetName()},
        {"path", file.GetFolderBelowRoot() + file.GetName()},
        {"status", FindOriginWord(origin)},
        {"type", file.GetType()},
        {"size", file.GetSize()},
        {"first_unit", file.GetFirstUnit()},
        {"byte_offset", file.GetContentOffset()},
        {"times", times},
        {"extents", extents},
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
    // 1,572,864 is divided twice and gives "1.5 MB". The limit of 4 stops at TB, the last entry of
    // the table.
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
