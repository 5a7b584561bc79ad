// Sources on Windows: a volume by its drive letter ("E:", "E:\", "\\.\E:"), a physical
// drive ("\\.\PhysicalDrive1"), another device path, or a disk image file.
#include "platform/SourceLookup.h"

#include <cctype>

#include <windows.h>

#include "platform/PathText.h"
#include "platform/Win32Drives.h"

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The letter of "E:", "E:\", "E:/" or "\\.\E:"; 0 for anything else.
char VolumeLetter(const std::string& path)
{
    std::string rest = path;
    if (StartsWithNoCase(rest, "\\\\.\\") || StartsWithNoCase(rest, "\\\\?\\")) {
        rest = rest.substr(4);
        if (rest.size() != 2)
            return 0;
    }
    if (rest.size() < 2 || rest.size() > 3 || !std::isalpha(static_cast<unsigned char>(rest[0])) || rest[1] != ':')
        return 0;
    if (rest.size() == 3 && !IsPathSeparator(rest[2]))
        return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
}

// The number N of "\\.\PhysicalDriveN"; false for anything else.
bool PhysicalDriveNumber(const std::string& path, uint32_t& number)
{
    const std::string prefix = "\\\\.\\PhysicalDrive";
    if (!StartsWithNoCase(path, prefix) || path.size() == prefix.size() || path.size() > prefix.size() + 3)
        return false;
    number = 0;
    for (size_t i = prefix.size(); i < path.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(path[i])))
            return false;
        number = number * 10 + static_cast<uint32_t>(path[i] - '0');
    }
    return number < PHYSICAL_DRIVE_LIMIT;
}

void LookUpVolume(char letter, SourceFacts& facts)
{
    const std::string root = std::string(1, letter) + ":\\";
    facts.devicePath = VolumeDevicePath(letter);
    facts.mountPoint = root;
    facts.isDevice = true;
    facts.drive = static_cast<uint8_t>(letter);
    auto calls = SystemDriveCalls();
    facts.driveType = calls->DriveType(root) == 2 ? 2 : 3;
    Win32VolumeInformation volume;
    if (calls->VolumeInformation(root, volume)) {
        facts.fileSystem.label = volume.label;
        facts.fileSystem.version = volume.fileSystem;
        facts.fileSystem.type = VolumeFsTypeOf(volume.fileSystem);
        // A file system without a driver here (RAW for a damaged card, ReFS) leaves the
        // choice to the drivers' boot-sector tests.
        facts.fileSystem.opened = !facts.fileSystem.type.empty();
    }
}

} // namespace

bool LookUpSource(const std::string& path, SourceFacts& facts, std::string& error)
{
    facts = {};
    if (const char letter = VolumeLetter(path)) {
        LookUpVolume(letter, facts);
        return true;
    }
    uint32_t number = 0;
    if (PhysicalDriveNumber(path, number)) {
        facts.devicePath = PhysicalDrivePath(number);
        facts.isDevice = true;
        facts.drive = static_cast<uint8_t>(number);
        Win32PhysicalDrive drive;
        if (SystemDriveCalls()->QueryPhysicalDrive(number, drive)) {
            facts.model = drive.product;
            facts.driveType = DriveTypeOfMedia(drive.mediaType) == 2 ? 2 : 3;
        }
        return true;
    }
    facts.devicePath = path;
    if (StartsWithNoCase(path, "\\\\.\\") || (StartsWithNoCase(path, "\\\\?\\") && path.find('\\', 4) == std::string::npos)) {
        facts.isDevice = true;   // another device path: the open tells whether it exists
        return true;
    }
    const DWORD attributes = GetFileAttributesW(Utf8Path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = path + ": no such file or device";
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = path + ": a folder, not a device, a disk image or the drive letter of a volume";
        return false;
    }
    return true;
}

const char* SourceKindsText()
{
    return "Drive letter of a volume (E:), physical drive (\\\\.\\PhysicalDrive1), or image file";
}
