/*
 * Matches identities by volume or disk; an empty field matches nothing.
 */
#include "platform/DiskIdentity.h"

bool SameDisk(const DiskIdentity& a, const DiskIdentity& b)
{
    return (!a.volume.empty() && a.volume == b.volume) || (!a.disk.empty() && a.disk == b.disk);
}
