/*
 * Asks the platform for its devices, makes a list driver for each, and sorts those that got one
 * into volumes and whole drives. Both groups then go to stdout, as one JSON document or as two
 * tables read from the same rows. Each row owns its driver, so the texts stay available until the
 * printing is done. Notes about access go to stderr, which keeps stdout parseable in JSON mode.
 */
#include "cli/DevicesCommand.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "cli/ExitCodes.h"
#include "platform/DeviceAccess.h"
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

// A device as the device page shows it: the listing, with the texts of its driver.
struct DeviceRow {
    ListedDevice listed;
    // Never null in a stored row: RunDevices drops a device without a driver, and RowJson and
    // PrintTable dereference this unchecked.
    std::unique_ptr<CLogicalDriver> driver;
};

// An ordered_json object keeps its keys in the order they are assigned here.
nlohmann::ordered_json RowJson(const DeviceRow& row)
{
    const CLogicalDriver& driver = *row.driver;
    nlohmann::ordered_json item;
    item["name"] = driver.m_strDisplayName;
    item["capacity"] = driver.GetCapacityText();
    // Widened before multiplying: 16,777,216 units of 512 bytes make 8,589,934,592 bytes, more
    // than 32 bits can hold.
    item["bytes"] = uint64_t(driver.m_nUnitCount) * driver.m_nUnitBytes;
    item["file_system"] = driver.GetFileSystemName();
    item["device"] = driver.m_strDevicePath;
    item["label"] = row.listed.label;
    // Without a mount point the key is absent, not empty.
    if (!driver.m_strMountPoint.empty())
        item["mount_point"] = driver.m_strMountPoint;
    item["drive_type"] = DriveTypeText(driver.m_nDriveType);
    item["open"] = OpenRouteName(row.listed.route);
    return item;
}

void PrintTable(const char* title, const std::vector<DeviceRow>& rows)
{
    std::printf("%s:\n", title);
    if (rows.empty()) {
        std::printf("  (none)\n");
        return;
    }
    for (const DeviceRow& row : rows) {
        const CLogicalDriver& driver = *row.driver;
        // The widths are minimums, so a longer text shifts the columns after it and is not cut.
        // The display name comes last and needs no width.
        std::printf("  %-18s %-11s %-12s %-9s %-7s %s\n", driver.m_strDevicePath.c_str(),
                    driver.GetFileSystemName().c_str(), driver.GetCapacityText().c_str(),
                    DriveTypeText(driver.m_nDriveType), OpenRouteName(row.listed.route),
                    driver.m_strDisplayName.c_str());
    }
}

} // namespace

int RunDevices(bool json)
{
    std::string backend;
    std::vector<DeviceRow> volumes, drives;
    bool anyThroughUDisks2 = false;
    for (ListedDevice& listed : ChooseSystemDevices(&backend)) {
        std::unique_ptr<CLogicalDriver> driver = MakeListDriver(listed);
        if (!driver)
            continue;   // as on the device page: what does not open is left out
        // The route must be read before the next statement moves `listed` into its row.
        anyThroughUDisks2 = anyThroughUDisks2 || listed.route == OpenRoute::UDisks2;
        (listed.wholeDrive ? drives : volumes).push_back({std::move(listed), std::move(driver)});
    }

    if (json) {
        nlohmann::ordered_json out;
        out["listed_by"] = backend;
        // Created as arrays up front, so that an empty group is written as [] and not as null.
        out["volumes"] = nlohmann::ordered_json::array();
        out["drives"] = nlohmann::ordered_json::array();
        for (const DeviceRow& row : volumes)
            out["volumes"].push_back(RowJson(row));
        for (const DeviceRow& row : drives)
            out["drives"].push_back(RowJson(row));
        std::printf("%s\n", out.dump(2).c_str());
    } else {
        PrintTable("Volumes", volumes);
        PrintTable("Physical drives", drives);
    }
    // Say why the list may be short, and what opening a device will ask for.
    if (backend == "win32" && !MayReadEveryDevice())
        std::fprintf(stderr, "snapmend-cli: note: volumes and drives can be read only by an administrator: run "
                             "this from a command prompt opened with \"Run as administrator\" to list them\n");
    else if (backend != "udisks2" && backend != "win32" && !MayReadEveryDevice())
        std::fprintf(stderr, "snapmend-cli: note: udisks2 is not on the system bus: only devices this user may "
                             "read are listed (root and the disk group may read them all)\n");
    if (anyThroughUDisks2)
        std::fprintf(stderr, "snapmend-cli: note: devices marked udisks2 are read through udisks2 when scanned; "
                             "polkit may ask for the administrator password\n");
    // An empty list is still a success.
    return EXIT_DONE;
}
