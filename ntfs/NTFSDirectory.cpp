/*
 * Only the root, matched by address against the driver, reports subdirectories.
 */
#include "ntfs/NTFSDirectory.h"

#include "engine/Driver.h"

bool CNTFSDirectory::HasSubdirectories(bool /*includeDeleted*/)
{
    return m_pDriver && m_pDriver->m_pRoot == this;
}
