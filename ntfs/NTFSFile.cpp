/*
 * Each size query loads the entry's details if they are not loaded yet, then leaves the answer to
 * CFSFile, so no query depends on another having run first.
 */
#include "ntfs/NTFSFile.h"

uint64_t CNTFSFile::GetSize()
{
    if (!m_bLoaded)
        LoadDetails();
    return CFSFile::GetSize();
}

uint64_t CNTFSFile::GetSizeOnDisk()
{
    if (!m_bLoaded)
        LoadDetails();
    return CFSFile::GetSizeOnDisk();
}

std::string CNTFSFile::GetSizeText(bool withBytes)
{
    if (!m_bLoaded)
        LoadDetails();
    return CFSFile::GetSizeText(withBytes);
}

std::string CNTFSFile::GetSizeOnDiskText(bool withBytes)
{
    if (!m_bLoaded)
        LoadDetails();
    return CFSFile::GetSizeOnDiskText(withBytes);
}
