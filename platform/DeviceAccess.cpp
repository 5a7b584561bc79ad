// Opening devices on Linux: directly, or through udisks2.
#include "platform/DeviceAccess.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/UDisks2.h"

namespace {

// Either pointer may be null, as callers may want only the text, only the kind or neither.
void Report(std::string* error, DeviceOpenFailure* failure, std::string text, DeviceOpenFailure kind)
{
    if (error)
        *error = std::move(text);
    if (failure)
        *failure = kind;
}

bool IsBlockDevice(const std::filesystem::path& path)
{
    // stat follows symbolic links, so a link to a block device counts as one.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

} // namespace

bool CanOpenDirectly(const std::string& path)
{
    // AT_EACCESS tests the effective user and group, which open() goes by too; without it the real
    // ones would decide, and they differ in a set-user-ID program.
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

bool MayReadEveryDevice()
{
    return ::geteuid() == 0;
}

DevicePtr OpenDeviceWithRights(const std::filesystem::path& path, std::string* error, DeviceOpenFailure* failure)
{
    if (failure)
        *failure = DeviceOpenFailure::None;
    std::string directError;
    int errorNumber = 0;
    if (DevicePtr device = OpenDeviceReadOnly(path, &directError, &errorNumber))
        return device;

    // Only a lack of rights is worth a second try through udisks2; with ENOENT, for example, the
    // direct error is already the answer.
    const bool refused = errorNumber == EACCES || errorNumber == EPERM;
    // Root is refused only where udisks2 (root as well) would be refused too.
    if (!refused || ::geteuid() == 0 || !IsBlockDevice(path)) {
        // An image file refused with EACCES ends here as NoRights, since it is no block device,
        // while an I/O error becomes Other.
        Report(error, failure, directError,
               errorNumber == ENOENT ? DeviceOpenFailure::NotFound
               : refused             ? DeviceOpenFailure::NoRights
                                     : DeviceOpenFailure::Other);
        return nullptr;
    }

    const std::string name = path.string();
    UDisks2Outcome outcome = UDisks2Outcome::Unavailable;
    std::string reason;
    const int fd = UDisks2OpenForBackup(name, outcome, reason);
    switch (outcome) {
    case UDisks2Outcome::Done: {
        std::string wrapError;
        // The descriptor now belongs to this call even when it fails, so closing it here would
        // close it twice.
        DevicePtr device = OpenDeviceFromDescriptor(fd, name, &wrapError);
        if (!device)
            Report(error, failure, wrapError, DeviceOpenFailure::Other);
        return device;
    }
    case UDisks2Outcome::Unavailable:
        // A machine without udisks2: the reason is the system's own.
        Report(error, failure, directError, DeviceOpenFailure::NoRights);
        return nullptr;
    case UDisks2Outcome::NotAuthorized:
        Report(error, failure,
               "not authorized to read this device (udisks2 asked polkit; run as root or allow "
               "org.freedesktop.udisks2.open-device)",
               DeviceOpenFailure::NotAuthorized);
        return nullptr;
    case UDisks2Outcome::Dismissed:
        Report(error, failure, "not allowed to read this device: the password prompt was dismissed",
               DeviceOpenFailure::Dismissed);
        return nullptr;
    case UDisks2Outcome::Busy:
        Report(error, failure,
               "in use (mounted): udisks2 hands out only devices that nothing holds; unmount it first",
               DeviceOpenFailure::InUse);
        return nullptr;
    // Leaves the switch for the general message below, the one place where the reason from udisks2
    // is passed on.
    case UDisks2Outcome::Failed:
        break;
    }
    Report(error, failure, "udisks2 cannot open it: " + reason, DeviceOpenFailure::Other);
    return nullptr;
}
