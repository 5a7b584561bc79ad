#include "fat/FATDirectory.h"

#include "engine/Driver.h"

bool CFATDirectory::HasSubdirectories(bool /*includeDeleted*/)
{
    return m_pDriver && m_pDriver->m_pLostFiles == this;
}
