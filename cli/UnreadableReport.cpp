#include "cli/UnreadableReport.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>

#include "platform/PathText.h"

std::string GroupedNumber(uint64_t value)
{
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

std::string DamageText(uint64_t unreadableBytes)
{
    if (unreadableBytes == 0)
        return {};
    return "damaged: " + GroupedNumber(unreadableBytes) + (unreadableBytes == 1 ? " byte" : " bytes") + " unreadable";
}

std::string UnreadableSummary(const std::vector<ByteRange>& areas, size_t shown)
{
    if (areas.empty())
        return {};
    uint64_t total = 0;
    for (const ByteRange& area : areas)
        total += area.Length();
    std::string text = GroupedNumber(areas.size()) + (areas.size() == 1 ? " unreadable area, " : " unreadable areas, ") +
                       GroupedNumber(total) + " bytes:";
    char range[80];
    for (size_t i = 0; i < areas.size() && i < shown; ++i) {
        std::snprintf(range, sizeof range, "%s 0x%" PRIX64 " (%s bytes)", i ? "," : "", areas[i].begin,
                      GroupedNumber(areas[i].Length()).c_str());
        text += range;
    }
    if (areas.size() > shown)
        text += ", ...";
    return text;
}

std::string DdrescueMap(const std::vector<ByteRange>& areas, uint64_t deviceBytes, const std::string& creator)
{
    std::string text = "# Mapfile. Created by " + creator + "\n";
    text += "# Unreadable sectors met by the scan are '-'; the rest was not vouched for and is '?'.\n";
    text += "# current_pos  current_status  current_pass\n0x00000000     ?               1\n";
    text += "#      pos        size  status\n";
    char line[96];
    auto add = [&](uint64_t pos, uint64_t size, char status) {
        if (size == 0)
            return;
        std::snprintf(line, sizeof line, "0x%08" PRIX64 "  0x%08" PRIX64 "  %c\n", pos, size, status);
        text += line;
    };
    uint64_t at = 0;
    for (const ByteRange& area : areas) {
        if (area.begin >= deviceBytes)
            break;
        add(at, area.begin - at, '?');
        const uint64_t end = std::min(area.end, deviceBytes);
        add(area.begin, end - area.begin, '-');
        at = end;
    }
    add(at, deviceBytes > at ? deviceBytes - at : 0, '?');
    return text;
}

bool WriteDdrescueMap(const std::string& path, const std::string& text, std::string& error)
{
    std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
    if (out)
        out << text;
    out.close();
    if (!out) {
        error = "cannot write the map '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}
