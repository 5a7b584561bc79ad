/*
 * Passes the subfolder query, with its includeDeleted choice, to HoldsVolumeFolders unchanged.
 */
#include "fat/FATDirectory.h"

bool CFATDirectory::HasSubdirectories(bool includeDeleted)
{
    return HoldsVolumeFolders(includeDeleted);
}
