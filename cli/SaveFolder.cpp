#include "cli/SaveFolder.h"

#include <filesystem>
#include <system_error>

#include "platform/DiskIdentity.h"
#include "platform/PathText.h"

namespace fs = std::filesystem;

bool PrepareSaveFolder(const std::string& folder, const std::string& sourcePath, std::string& error)
{
    const fs::path path = Utf8Path(folder);
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (fs::exists(status) && !fs::is_directory(status)) {
        error = "save folder '" + folder + "' is not a folder";
        return false;
    }
    if (!fs::exists(status)) {
        fs::create_directories(path, ec);
        if (ec) {
            error = "cannot create save folder '" + folder + "': " + ec.message();
            return false;
        }
    }
    std::string reason;
    if (!FolderTakesFiles(folder, reason)) {
        error = "save folder '" + folder + "' is not writable: " + reason;
        return false;
    }

    // Saving onto the card being recovered would overwrite the very bytes we look for.
    const DiskIdentity source = DiskOfDevice(sourcePath);
    if (SameDisk(source, DiskOfFolder(folder))) {
        error = "save folder '" + folder + "' is on the device being scanned (" + sourcePath +
                "); choose a folder on another disk";
        return false;
    }
    return true;
}
