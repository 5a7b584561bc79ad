/*
 * Keeps one reserved temp file name per listed extension, so that finds can be written out under a
 * name with their own extension. ReserveShellTempNames creates the placeholder files and must run
 * first; until then, and again after DeleteShellTempNames, lookups come back empty and
 * WriteShellTempFile returns false. A mutex guards the shared names.
 */
#include "display/ShellTempNames.h"

#include <mutex>

#include <QFile>
#include <QFileInfo>

#include "display/TempFiles.h"
#include "engine/DirEntry.h"

namespace {

// The position ties an extension to its name in g_names: NEF, at index 2, uses g_names[2].
constexpr std::array<const char*, SHELL_TEMP_NAME_COUNT> kExtensions = {
    "PSD", "CR2", "NEF", "RAF", "PEF", "ORF", "3GP", "3G2", "ASF",
    "AVI", "M4V", "MOV", "MP3", "MP4", "MPG", "WAV", "WMV"};

// Filled at start-up and emptied at exit on the user-interface thread; read by the
// scan's worker in between. The lock keeps a late exit from racing a last read.
std::mutex g_namesLock;
std::array<QString, SHELL_TEMP_NAME_COUNT> g_names;

} // namespace

const std::array<const char*, SHELL_TEMP_NAME_COUNT>& ShellTempExtensions()
{
    return kExtensions;
}

void ReserveShellTempNames()
{
    const QString directory = TempDirectory();
    std::lock_guard<std::mutex> guard(g_namesLock);
    for (QString& name : g_names) {
        if (!name.isEmpty())
            continue;   // already reserved by an earlier call
        // A failed creation leaves the slot empty, so only that extension goes without a name and
        // a later call tries it again.
        const QString path = CreateUniqueTempFile(directory, QStringLiteral("~DP"));
        if (path.isEmpty())
            continue;
        const QString file = QFileInfo(path).fileName();
        name = file.left(file.indexOf(QLatin1Char('.'))).toUpper();
    }
}

void DeleteShellTempNames()
{
    const QString directory = TempDirectory();
    std::lock_guard<std::mutex> guard(g_namesLock);
    for (QString& name : g_names) {
        if (name.isEmpty())
            continue;
        // The directory is joined without a separator, so TempDirectory() has to end in one.
        QFile::remove(directory + name + QStringLiteral(".tmp"));
        name.clear();
    }
}

// Ignores case, so cr2 finds CR2. An empty result means either an unlisted extension or a slot
// without a name.
QString FindShellTempName(const std::string& extension)
{
    const QString wanted = QString::fromStdString(extension).toUpper();
    std::lock_guard<std::mutex> guard(g_namesLock);
    for (size_t i = 0; i < kExtensions.size(); ++i)
        if (wanted == QLatin1String(kExtensions[i]))
            return g_names[i];
    return {};
}

bool WriteShellTempFile(CFSFile* entry, CShellTempFile& written)
{
    if (!entry)
        return false;
    const QString name = FindShellTempName(entry->GetType());
    if (name.isEmpty())
        return false;
    // The name depends on the extension alone, so each find of one type goes to the same path.
    // Both fields are filled in even if saving then fails.
    written.fileName = name + QLatin1Char('.') + QString::fromStdString(entry->GetType());
    written.fullPath = TempDirectory() + written.fileName;
    bool replaceAll = true;
    return entry->SaveTo(written.fullPath.toStdString(), true, nullptr, &replaceAll).result == SaveResult::Saved;
}
