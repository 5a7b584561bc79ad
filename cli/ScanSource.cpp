#include "cli/ScanSource.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "carving/VirtualDriver.h"

namespace fs = std::filesystem;

namespace {

// Fields of /proc/self/mountinfo write blanks and a few other characters as \ooo.
std::string Unescaped(const std::string& field)
{
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            int value = 0;
            bool octal = true;
            for (size_t k = 1; k <= 3; ++k) {
                char c = field[i + k];
                if (c < '0' || c > '7') {
                    octal = false;
                    break;
                }
                value = value * 8 + (c - '0');
            }
            if (octal) {
                text += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

std::unique_ptr<CLogicalDriver> OpenRaw(const std::string& devicePath, std::string& error)
{
    std::string reason;
    DevicePtr device = OpenDeviceReadOnly(devicePath, &reason);
    if (!device) {
        error = devicePath + ": " + reason;
        return nullptr;
    }
    DriveInfo info;
    info.name = fs::path(devicePath).filename().string();
    info.bytesPerSector = 512;
    info.sectorsPerUnit = 1;
    uint64_t sectors = device->Size() / 512;
    info.totalSectors = static_cast<uint32_t>(std::min<uint64_t>(sectors, 0xFFFFFFFFu));
    auto driver = std::make_unique<CVirtualDriver>();
    driver->AttachPhysicalDrive(device, info);
    if (!driver->Open(0xFF, DRIVE_FIXED, info.name, true)) {
        error = devicePath + ": too small to scan";
        return nullptr;
    }
    return driver;
}

} // namespace

std::string MountedDeviceAt(const std::string& folder)
{
    std::error_code ec;
    fs::path wanted = fs::canonical(folder, ec);
    if (ec)
        return {};
    std::ifstream mountinfo("/proc/self/mountinfo");
    std::string line, found;
    while (std::getline(mountinfo, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, numbers, root, mountPoint;
        fields >> id >> parent >> numbers >> root >> mountPoint;
        size_t dash = line.find(" - ");
        if (dash == std::string::npos || Unescaped(mountPoint) != wanted.string())
            continue;
        std::istringstream tail(line.substr(dash + 3));
        std::string type, source;
        tail >> type >> source;
        source = Unescaped(source);
        // The last mount at a place hides the earlier ones.
        found = source.rfind("/dev/", 0) == 0 ? source : std::string();
    }
    return found;
}

bool OpenScanSource(const std::string& path, const std::string& as, ScanSource& source, std::string& error)
{
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) {
        error = path + ": no such file or device";
        return false;
    }
    source.devicePath = path;
    if (fs::is_directory(status)) {
        source.devicePath = MountedDeviceAt(path);
        if (source.devicePath.empty()) {
            error = path + ": a folder, not a device, disk image or mount point of a volume";
            return false;
        }
    }

    if (as == "raw" || as == "auto") {
        source.driver = OpenRaw(source.devicePath, error);
        return source.driver != nullptr;
    }
    error = path + ": --as " + as + " is not available yet";
    return false;
}
