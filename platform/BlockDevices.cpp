/*
 * Answers questions about disks, mounts and file systems on Linux from three sources: the kernel's
 * mount table, sysfs and libblkid. Mount lookups read the table anew on each call and compare
 * canonical paths, so symbolic links do not hide a match. Disk queries go from a device's major
 * and minor numbers to its sysfs folder, or walk a folder of block devices for the full list. A
 * device, folder or table that cannot be opened gives false or an empty result.
 */
#include "platform/BlockDevices.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <blkid/blkid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace {

// Mount table fields escape blanks, tabs, newlines and backslashes as \ooo.
std::string UnescapeMountField(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash; anything else is copied unchanged. In
        // "My\040Disk" the digits 040 are octal for 32, a blank, and the result is "My Disk".
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// A file that cannot be opened gives an empty string, so callers can read optional sysfs
// attributes without testing for them first.
std::string ReadFirstLine(const fs::path& path)
{
    std::ifstream in(path);
    std::string line;
    if (in)
        std::getline(in, line);
    return line;
}

std::string Trimmed(std::string text)
{
    const char* blanks = " \t\r\n";
    size_t begin = text.find_first_not_of(blanks);
    // Text of blanks alone must leave here, because substr would throw on a start of npos.
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(blanks);
    return text.substr(begin, end - begin + 1);
}

std::string LookupTag(blkid_probe probe, const char* name)
{
    const char* value = nullptr;
    size_t length = 0;
    // The reported length can include the terminating zero, which strnlen leaves out. The result
    // is a copy, since the value belongs to the probe and goes when the probe is freed.
    if (blkid_probe_lookup_value(probe, name, &value, &length) == 0 && value)
        return std::string(value, strnlen(value, length));
    return {};
}

} // namespace

std::vector<MountedVolume> ParseMountInfo(std::istream& in)
{
    std::vector<MountedVolume> mounts;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        std::string part;
        while (fields >> part)
            parts.push_back(part);
        // id parent major:minor root mount-point options [optional...] - type source super-options
        auto separator = std::find(parts.begin(), parts.end(), "-");
        // The number of optional fields varies, so type and source are found from the "-" and not
        // by a fixed index. The distance of 3 covers the "-" itself and these two fields.
        if (parts.size() < 5 || separator == parts.end() || parts.end() - separator < 3)
            continue;
        MountedVolume volume;
        // Decoding comes after the split into fields; done earlier, a blank in a mount point would
        // break it in two.
        volume.mountPoint = UnescapeMountField(parts[4]);
        volume.fsType = UnescapeMountField(*(separator + 1));
        volume.source = UnescapeMountField(*(separator + 2));
        mounts.push_back(std::move(volume));
    }
    return mounts;
}

std::string VolumeFileSystemFor(const std::string& mountType, const std::string& probedType)
{
    if (mountType == "vfat" || mountType == "msdos")
        return "vfat";
    if (mountType == "ntfs" || mountType == "ntfs3")
        return "ntfs";
    if (mountType == "exfat")
        return "exfat";
    // fuseblk names only the FUSE transport, not the format on the disk, so here the probed type
    // decides.
    if (mountType == "fuseblk" && (probedType == "ntfs" || probedType == "exfat"))
        return probedType;
    return {};
}

bool MayHoldKnownVolume(const std::string& mountType)
{
    // No probed type is at hand here, and fuseblk without one maps to nothing, so it is accepted
    // separately as a candidate.
    return mountType == "fuseblk" || !VolumeFileSystemFor(mountType, {}).empty();
}

std::vector<MountedVolume> ListMounts()
{
    std::ifstream in("/proc/self/mountinfo");
    if (!in)
        return {};
    return ParseMountInfo(in);
}

bool ProbeFileSystem(const std::string& path, FileSystemProbe& out)
{
    out = {};
    // libblkid opens the path read-only.
    blkid_probe probe = blkid_new_probe_from_filename(path.c_str());
    if (!probe)
        return false;
    // Set before probing, so a caller can tell a device that could not be opened from one on which
    // nothing was recognised.
    out.opened = true;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
    // Zero means a single clear result; nothing found, conflicting signatures and errors all give
    // other values.
    const bool found = blkid_do_safeprobe(probe) == 0;
    if (found) {
        out.type = LookupTag(probe, "TYPE");
        out.label = LookupTag(probe, "LABEL");
        out.version = LookupTag(probe, "VERSION");
    }
    blkid_free_probe(probe);
    return found && !out.type.empty();
}

namespace {

// The sysfs folder of the disk that holds this block device (the device itself or, for a
// partition, its parent disk); empty when it is not a block device.
fs::path DiskFolderOf(const std::string& devicePath)
{
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) != 0 || !S_ISBLK(info.st_mode))
        return {};
    std::error_code error;
    const fs::path link = "/sys/dev/block/" + std::to_string(major(info.st_rdev)) + ":" +
                          std::to_string(minor(info.st_rdev));
    // The link must be resolved before its parent is taken: 8:1 may lead to .../block/sda/sda1,
    // whose parent is the disk's folder, while the link's own parent is just /sys/dev/block.
    fs::path node = fs::canonical(link, error);
    if (error)
        return {};
    // A partition's sysfs folder sits inside its disk's folder.
    if (fs::exists(node / "partition", error))
        node = node.parent_path();
    return node;
}

} // namespace

std::string DiskNameOf(const std::string& devicePath)
{
    return DiskFolderOf(devicePath).filename().string();
}

bool IsOnRemovableDisk(const std::string& devicePath)
{
    const fs::path disk = DiskFolderOf(devicePath);
    // The removable attribute belongs to the disk and not to its partitions, hence the step to the
    // disk's folder.
    return !disk.empty() && Trimmed(ReadFirstLine(disk / "removable")) == "1";
}

bool IsWholeDiskName(const std::string& name)
{
    static const std::regex pattern(R"((sd[a-z]+|mmcblk[0-9]+|nvme[0-9]+n[0-9]+|vd[a-z]+|xvd[a-z]+|hd[a-z]+))");
    // The whole name must match, which keeps partitions out: nvme0n1 passes, while nvme0n1p1 and
    // sda1 do not.
    return std::regex_match(name, pattern);
}

std::vector<WholeDisk> ListWholeDisks(const std::string& sysBlock)
{
    std::vector<WholeDisk> disks;
    std::error_code error;
    // With the error code passed, a folder that cannot be opened gives an end iterator and so an
    // empty list.
    for (const auto& entry : fs::directory_iterator(sysBlock, error)) {
        const std::string name = entry.path().filename().string();
        if (!IsWholeDiskName(name))
            continue;
        WholeDisk disk;
        disk.name = name;
        disk.devicePath = "/dev/" + name;
        disk.model = Trimmed(ReadFirstLine(entry.path() / "device" / "model"));
        if (disk.model.empty())   // SD and MMC cards name their product here
            disk.model = Trimmed(ReadFirstLine(entry.path() / "device" / "name"));
        disk.removable = Trimmed(ReadFirstLine(entry.path() / "removable")) == "1";
        // Counted in 512-byte sectors whatever the disk's own sector size.
        try {
            // A size of 2048 gives 1048576 bytes. A missing or non-numeric size makes stoull
            // throw, and the disk stays in the list with 0 bytes.
            disk.bytes = std::stoull(Trimmed(ReadFirstLine(entry.path() / "size"))) * 512;
        } catch (const std::exception&) {
            disk.bytes = 0;
        }
        disks.push_back(std::move(disk));
    }
    // Directory order is unspecified, so sorting keeps the list stable. Names compare as text:
    // sdaa comes before sdb.
    std::sort(disks.begin(), disks.end(), [](const WholeDisk& a, const WholeDisk& b) { return a.name < b.name; });
    return disks;
}

bool FindMountAt(const std::string& folder, MountedVolume& out)
{
    std::error_code error;
    const fs::path wanted = fs::canonical(folder, error);
    if (error)
        return false;
    bool found = false;
    for (const MountedVolume& mount : ListMounts()) {
        // The search goes on after a match so that the last entry wins: mounts can be stacked on
        // one folder, and the later one covers the earlier.
        if (mount.mountPoint == wanted.string()) {
            out = mount;
            found = true;
        }
    }
    return found;
}

bool FindMountOf(const std::string& devicePath, MountedVolume& out)
{
    std::error_code error;
    const fs::path wanted = fs::canonical(devicePath, error);
    if (error)
        return false;
    for (const MountedVolume& mount : ListMounts()) {
        // Sources such as tmpfs or proc are not device paths and would otherwise be resolved
        // against the working directory.
        if (mount.source.rfind("/dev/", 0) != 0)
            continue;
        const fs::path source = fs::canonical(mount.source, error);
        // A source that no longer resolves sets error and is passed over. The first match is
        // returned, even if the device is mounted in several places.
        if (!error && source == wanted) {
            out = mount;
            return true;
        }
    }
    return false;
}
