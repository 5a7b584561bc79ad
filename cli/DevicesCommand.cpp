#include "cli/DevicesCommand.h"

#include <cstdio>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli/ExitCodes.h"
#include "sources/DeviceLists.h"

namespace {

const char* DriveTypeText(uint32_t driveType)
{
    switch (driveType) {
    case DRIVE_REMOVABLE: return "removable";
    case DRIVE_FIXED: return "fixed";
    default: return "unknown";
    }
}

nlohmann::ordered_json DriverJson(const CLogicalDriver& driver)
{
    nlohmann::ordered_json item;
    item["name"] = driver.m_szDisplayName;
    item["capacity"] = driver.GetCapacityText();
    item["bytes"] = uint64_t(driver.m_nUnitCount) * driver.m_nUnitBytes;
    item["file_system"] = driver.GetFileSystemName();
    item["device"] = driver.m_strDevicePath;
    if (!driver.m_strMountPoint.empty())
        item["mount_point"] = driver.m_strMountPoint;
    item["drive_type"] = DriveTypeText(driver.m_nDriveType);
    return item;
}

void PrintTable(const char* title, const DriverList& list)
{
    std::printf("%s:\n", title);
    if (list.empty()) {
        std::printf("  (none)\n");
        return;
    }
    for (const auto& driver : list) {
        std::printf("  %-18s %-11s %-12s %-9s %s\n", driver->m_strDevicePath.c_str(),
                    driver->GetFileSystemName().c_str(), driver->GetCapacityText().c_str(),
                    DriveTypeText(driver->m_nDriveType), driver->m_szDisplayName.c_str());
    }
}

} // namespace

int RunDevices(bool json)
{
    DriverList volumes, drives;
    EnumerateVolumes(volumes);
    EnumeratePhysicalDrives(drives);

    if (json) {
        nlohmann::ordered_json out;
        out["volumes"] = nlohmann::ordered_json::array();
        out["drives"] = nlohmann::ordered_json::array();
        for (const auto& driver : volumes)
            out["volumes"].push_back(DriverJson(*driver));
        for (const auto& driver : drives)
            out["drives"].push_back(DriverJson(*driver));
        std::printf("%s\n", out.dump(2).c_str());
    } else {
        PrintTable("Volumes", volumes);
        PrintTable("Physical drives", drives);
    }
    // Devices that cannot be opened are left out silently; say why the list may be short.
    if (drives.empty() && geteuid() != 0)
        std::fprintf(stderr, "snapmend-cli: note: raw devices need root or the disk group to be listed\n");
    return EXIT_DONE;
}
