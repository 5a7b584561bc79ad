#include "fat/FATDirectory.h"

#include "engine/Driver.h"

bool CFATDirectory::HasSubdirectories(bool includeDeleted)
{
    if (m_pDriver && m_pDriver->m_pLostFiles == this)
        return true;
    // The folders of the volume's own directories count; the synthetic ones do not.
    for (size_t i = 0; i < ChildCount(); ++i) {
        const CDirEntry* child = Child(i);
        if (child->IsDirectory() && (!m_pDriver || child != m_pDriver->m_pLostFiles) &&
            (includeDeleted || child->m_nStatus != FILE_STATUS_DELETED))
            return true;
    }
    return false;
}
