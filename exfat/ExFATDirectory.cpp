/*
 * Tells whether a folder has subfolders; the driver's lost-files folder says yes even when empty.
 */
#include "exfat/ExFATDirectory.h"

#include "engine/Driver.h"

bool CExFATDirectory::HasSubdirectories(bool /*includeDeleted*/)
{
    if (m_pDriver && m_pDriver->m_pLostFiles == this)
        return true;
    for (const auto& child : m_children)
        if (child->IsDirectory())
            return true;
    return false;
}
