/*
 * Lays test files out on a drive held in memory and presents them as finds, so that the dialogs
 * and decoders can run without a real disk. Add only queues a file; Open then builds the sectors,
 * marks the unreadable ranges, attaches the driver and creates one find per queued file.
 * FoundBytes works only after a successful Open, since it needs the driver. A separate helper
 * writes a language file and selects it.
 */
#include "DisplayTestSupport.h"

#include <ctime>

#include <QDir>
#include <QFile>

#include "app/Language.h"
#include "platform/MemoryDevice.h"

bool UseLanguageFile(const QTemporaryDir& dir, const QStringList& lines)
{
    const QString folder = dir.filePath(QStringLiteral("Language"));
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/german.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(("[String]\n" + lines.join(QLatin1Char('\n')) + "\n").toUtf8());
    file.close();
    // The file has to be closed first, so that its buffered text is on disk when the language is
    // selected.
    SelectLanguageFile(LANG_GERMAN, {folder});
    return LanguageFilePath() == file.fileName();
}

// The returned index is also the find's index, because Open keeps the order. The unreadable range
// counts from the start of the file, and a length of 0 means none.
size_t CMemoryDrive::Add(const QByteArray& bytes, const std::string& type, uint64_t unreadableAt, uint64_t unreadable)
{
    m_pending.push_back({bytes, type, unreadableAt, unreadable});
    return m_pending.size() - 1;
}

bool CMemoryDrive::Open()
{
    constexpr uint32_t kSector = 512;
    // Two leading sectors stand for the units the raw driver never sweeps.
    std::vector<uint8_t> bytes(2 * kSector, 0);
    std::vector<uint64_t> startUnits;
    for (const Pending& file : m_pending) {
        startUnits.push_back(bytes.size() / kSector);
        bytes.insert(bytes.end(), file.bytes.begin(), file.bytes.end());
        // Rounds up to whole sectors and adds an empty one, so each file starts on a sector and
        // none touch: 700 bytes take 1024 + 512.
        bytes.resize((bytes.size() + kSector - 1) / kSector * kSector + kSector, 0);
    }
    // Counted before the bytes are moved into the device.
    const uint32_t sectors = uint32_t(bytes.size() / kSector);
    auto device = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(std::move(bytes), kSector));
    for (size_t i = 0; i < m_pending.size(); ++i)
        if (m_pending[i].unreadable != 0)
            device->FailRange(startUnits[i] * kSector + m_pending[i].unreadableAt, m_pending[i].unreadable);

    m_pDriver = std::make_unique<CVirtualDriver>();
    DriveInfo info;
    info.name = "Test Drive";
    info.driveType = DRIVE_FIXED;
    info.bytesPerSector = kSector;
    info.sectorsPerUnit = 1;
    info.totalSectors = sectors;
    if (!m_pDriver->AttachPhysicalDrive(device, info) || !m_pDriver->Open(DRIVE_FIXED, info.name, true))
        return false;

    const int64_t now = int64_t(std::time(nullptr));
    for (size_t i = 0; i < m_pending.size(); ++i) {
        auto* find = new CVirtualFile;
        find->m_pDriver = m_pDriver.get();
        find->m_pParent = m_pDriver->m_pLostFiles;
        find->m_nTypeCode = FileTypeForExtension(m_pending[i].type);
        find->m_strName = "IMAGE_" + std::to_string(i) + "." + m_pending[i].type;
        find->m_nSize = uint64_t(m_pending[i].bytes.size());
        find->m_extents = {m_pDriver->UnitRunExtent(startUnits[i], find->m_nSize)};
        find->m_nSizeOnDisk = (find->m_nSize + kSector - 1) / kSector * kSector;
        find->m_tCreated = find->m_tModified = find->m_tAccessed = now;
        find->m_nStatus = FILE_STATUS_EXCELLENT;
        m_pDriver->m_pLostFiles->AppendChild(find);
        m_finds.push_back(find);
    }
    return true;
}

CFindBytes CMemoryDrive::FoundBytes(CFSFile* find)
{
    // Without a buffer the caller gets an empty view, not a null result.
    if (!m_pDriver->EnsureFoundBuffer(find->m_nSize))
        return CFindBytes(*find, nullptr, 0);
    return CFindBytes(*find, m_pDriver->m_pFoundBuffer.get(), size_t(m_pDriver->m_nFoundBufferSize));
}
