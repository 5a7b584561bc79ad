// Helpers for the display tests: media made by the real tools at test time, and a small
// drive in memory whose files are read through the raw driver like real finds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "MediaTools.h"
#include "carving/VirtualDriver.h"
#include "engine/ScanObserver.h"


// Writes german.ini with the given "key=value" lines under [String] into a folder of
// dir and selects it as the language file; an empty list selects an empty file (the
// built-in English texts).
bool UseLanguageFile(const QTemporaryDir& dir, const QStringList& lines);

// A drive in memory that holds files one after another, each from a sector boundary,
// behind a real CVirtualDriver; every file becomes a find in LostFiles.
class CMemoryDrive {
public:
    CMemoryDrive() = default;
    CMemoryDrive(const CMemoryDrive&) = delete;
    CMemoryDrive& operator=(const CMemoryDrive&) = delete;

    // Adds a file (before Open); returns its index. `unreadable` bytes from byte
    // `unreadableAt` of the file (sector-aligned within it) cannot be read from the drive.
    size_t Add(const QByteArray& bytes, const std::string& type, uint64_t unreadableAt = 0, uint64_t unreadable = 0);
    // Builds the device and the driver and creates the finds.
    bool Open();

    CVirtualDriver& Driver() { return *m_pDriver; }
    CVirtualFile* Find(size_t index) const { return m_finds[index]; }
    // The find's bytes as the sweep hands them to the scan page: read on request into
    // the driver's found-file buffer, made large enough for the find.
    CFindBytes FoundBytes(CFSFile* find);

private:
    struct Pending {
        QByteArray bytes;
        std::string type;
        uint64_t unreadableAt = 0;
        uint64_t unreadable = 0;
    };
    std::vector<Pending> m_pending;
    std::unique_ptr<CVirtualDriver> m_pDriver;
    std::vector<CVirtualFile*> m_finds;
};
