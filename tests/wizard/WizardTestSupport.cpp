/*
 * Builds FAT images by running external command-line tools, and gives the tests ways to answer
 * message boxes, wait for a condition and look at saved files. MakeFatImage sends each command
 * through RunTool, so a single log collects the commands with their output, and the first failure
 * ends the build. The recorder and WaitUntil work together in page tests: the wait keeps events
 * flowing while the recorder's hook answers the boxes that come up.
 */
#include "WizardTestSupport.h"

#include "app/MessageBox.h"
#include "wizard/Step2Page.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

// Blocks without processing events, for up to two minutes. The log is appended to, on success as
// well as on failure.
bool RunTool(const QString& program, const QStringList& arguments, QString* log)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes mtools skip its sanity checks on the image's geometry, which could otherwise refuse a
    // small made-up disk.
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not be started, so a missing tool
    // counts as a failure just like a crash or a non-zero exit code.
    const bool ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
                    && process.exitCode() == 0;
    if (log)
        *log += program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QLatin1Char('\n')
                + QString::fromLocal8Bit(process.readAll());
    return ok;
}

bool MakeFatImage(const QString& imagePath, int sizeKb, const QList<CardPicture>& pictures,
                  const QString& originalsDir, QString* log)
{
    // mkfs.fat -C creates the image itself and refuses a file that already exists.
    QFile::remove(imagePath);
    if (!RunTool(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("16"),
                                              QStringLiteral("-n"), QStringLiteral("CARD"), imagePath,
                                              QString::number(sizeKb)}, log))
        return false;
    QDir().mkpath(originalsDir);
    QStringList madeDirs;
    for (const CardPicture& picture : pictures) {
        // Only the file name is kept: "DCIM/IMG_0001.JPG" is stored as IMG_0001.JPG in
        // originalsDir. Generated pictures therefore need different file names even when their
        // folders differ.
        const QString local = picture.madeFile.isEmpty()
                                  ? QDir(originalsDir).filePath(QFileInfo(picture.name).fileName())
                                  : picture.madeFile;
        if (picture.madeFile.isEmpty() && !RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), picture.geometry, picture.pattern,
                                                 QStringLiteral("-quality"), QStringLiteral("90"), local}, log))
            return false;
        // path() gives "." for a name without a folder. mmd makes a single level, so the parent of
        // a nested folder has to exist already, and madeDirs keeps a folder from being made twice.
        const QString folder = QFileInfo(picture.name).path();
        if (folder != QLatin1String(".") && !madeDirs.contains(folder)) {
            if (!RunTool(QStringLiteral("mmd"), {QStringLiteral("-i"), imagePath, QStringLiteral("::/") + folder}, log))
                return false;
            madeDirs << folder;
        }
        if (!RunTool(QStringLiteral("mcopy"), {QStringLiteral("-i"), imagePath, local, QStringLiteral("::/") + picture.name}, log))
            return false;
    }
    // Deleting waits until all pictures are copied; a later mcopy could otherwise reuse the freed
    // clusters and overwrite the data a scan is meant to find.
    for (const CardPicture& picture : pictures) {
        if (picture.deleted
            && !RunTool(QStringLiteral("mdel"), {QStringLiteral("-i"), imagePath, QStringLiteral("::/") + picture.name}, log))
            return false;
    }
    return true;
}

CMessageBoxRecorder::CMessageBoxRecorder(std::function<int(const QString&, uint32_t)> answer)
    : m_answer(std::move(answer))
{
    // The hook holds this object's address until the destructor clears it. Clearing does not bring
    // back an earlier hook, so the lifetimes of two recorders must not overlap.
    SetMessageBoxHook([this](const QString& text, uint32_t style) {
        texts << text;
        styles << style;
        return m_answer(text, style);
    });
}

CMessageBoxRecorder::~CMessageBoxRecorder()
{
    SetMessageBoxHook({});
}

// The condition is tested before the clock, so one that already holds returns at once without
// processing any events. The short sleep keeps the loop from taking a whole processor core.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // A link to a folder reports isDir() too, hence the second test that keeps it in the list.
        if (!it.fileInfo().isDir() || it.fileInfo().isSymLink())
            files << QDir(folder).relativeFilePath(it.filePath());
    }
    return files;
}

bool ScanComplete(const CStep2Page* scan)
{
    return scan->m_bTaskDone && scan->PendingThumbnails() == 0;
}

// An empty file still yields a digest of 64 digits, so an empty result means the file could not be
// opened.
QByteArray FileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}
