/*
 * Opens a volume from its boot sector, either read from sector 0 or handed over beforehand by an
 * Attach call. Both ways fill the same member copy, which the derived driver parses and turns into
 * a layout before the range is fitted to the device. An Attach call must precede Open with raw =
 * true, which fails without a given sector.
 */
#include "engine/VolumeDriver.h"

#include <algorithm>
#include <cstring>
#include <vector>

bool CVolumeDriver::CheckVolume()
{
    if (!CLogicalDriver::CheckVolume())
        return false;
    // One device sector, at least the 512 bytes of the boot sector.
    const uint32_t sectorBytes = std::max(m_nBytesPerSector, BOOT_SECTOR_BYTES);
    // With 4096-byte sectors the whole sector is read, though only its first 512 bytes are kept.
    std::vector<uint8_t> sector(sectorBytes);
    if (!ReadSectors(0, sector.data(), sectorBytes, 1))
        return false;
    std::memcpy(m_bootSector.data(), sector.data(), BOOT_SECTOR_BYTES);
    return ParseBootSector(m_bootSector.data());
}

bool CVolumeDriver::AttachPartition(DevicePtr device, const uint8_t* bootSector, uint32_t sectorOffset)
{
    if (!device || !bootSector)
        return false;
    m_hDevice = std::move(device);
    std::memcpy(m_bootSector.data(), bootSector, BOOT_SECTOR_BYTES);
    m_bBootSectorGiven = true;
    m_nSectorOffset = sectorOffset;
    return true;
}

bool CVolumeDriver::AttachBackupBootSector(DevicePtr device, const uint8_t* bootSector, uint64_t backupSector)
{
    if (!AttachPartition(std::move(device), bootSector, 0))
        return false;
    // A non-zero source makes a raw Open choose ParseBackupBootSector; 0 would have the copy
    // parsed as an ordinary boot sector.
    m_nBootSectorSource = backupSector;
    return true;
}

bool CVolumeDriver::Open(uint32_t driveType, const std::string& displayName, bool raw)
{
    if (!CLogicalDriver::Open(driveType, displayName, raw))
        return false;
    if (!m_hDevice)
        return false;
    // A partition handed over by AttachPartition has its boot sector here already; it is
    // checked as strictly as one read from a volume.
    const bool parsed = !raw                        ? CheckVolume()
                      : !m_bBootSectorGiven         ? false
                      : m_nBootSectorSource != 0 ? ParseBackupBootSector(m_bootSector.data(), m_nBootSectorSource)
                                                 : ParseBootSector(m_bootSector.data());
    UnitLayout layout;
    if (!parsed || !LayoutVolume(layout))
        return false;
    SetLayout(layout);
    return FitRangeToDevice() && FinishOpen();
}
