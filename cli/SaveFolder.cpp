/*
 * Gets the folder for saved finds ready, then refuses it if it shares a disk with the scanned
 * source. Only a folder reported as READY reaches the disk comparison.
 */
#include "cli/SaveFolder.h"

#include "platform/DestinationFolder.h"
#include "platform/DiskIdentity.h"

// `error` is written only on a refusal and keeps its old content on success.
bool PrepareSaveFolder(const std::string& folder, const std::string& sourcePath, std::string& error)
{
    std::string reason;
    // `reason` is used only for the two outcomes that quote it.
    switch (PrepareDestinationFolder(folder, reason)) {
    case EDestinationState::READY:
        break;
    case EDestinationState::NOT_A_FOLDER:
        error = "save folder '" + folder + "' is not a folder";
        return false;
    case EDestinationState::NOT_CREATED:
        error = "cannot create save folder '" + folder + "': " + reason;
        return false;
    case EDestinationState::NOT_WRITABLE:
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
