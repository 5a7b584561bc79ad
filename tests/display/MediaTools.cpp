/*
 * Runs external programs and hands back the bytes of the file they wrote. Both makers append the
 * output path as the last argument, go through RunTool, and return an empty array when the tool
 * fails or its file cannot be opened, so callers test for emptiness.
 */
#include "MediaTools.h"

#include <QFile>
#include <QProcess>

bool RunTool(const QString& program, const QStringList& arguments, QString* log)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Two minutes at most; a program still running then counts as failed and is killed when
    // process is destroyed.
    const bool finished = process.waitForFinished(120000);
    if (log)
        *log = QString::fromLocal8Bit(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QByteArray MakeWithConvert(const QTemporaryDir& dir, const QString& name, const QStringList& arguments)
{
    const QString path = dir.filePath(name);
    if (!RunTool(QStringLiteral("convert"), QStringList(arguments) << path))
        return {};
    return ReadAll(path);
}

QByteArray MakeWithFfmpeg(const QTemporaryDir& dir, const QString& name, const QStringList& arguments)
{
    const QString path = dir.filePath(name);
    QStringList all = {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error")};
    all << arguments << path;
    if (!RunTool(QStringLiteral("ffmpeg"), all))
        return {};
    return ReadAll(path);
}
