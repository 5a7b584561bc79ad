/*
 * Cuts the file name from a server path and decides by plain text tests, without touching the
 * disk, whether path and name may be used.
 */
#include "updater/FileNames.h"

#include <QFile>

QString FileNameFromServerPath(const QString& strServerPath)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path; "a/" gives an empty
    // name, which IsSafeFileName refuses.
    return strServerPath.mid(strServerPath.lastIndexOf(QLatin1Char('/')) + 1);
}

bool IsSafeFileName(const QString& strName)
{
    if (strName.isEmpty() || strName == QLatin1String(".") || strName == QLatin1String(".."))
        return false;
    for (const QChar c : strName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20 ||
            c.unicode() == 0x7F)
            return false;
    }
    // The limit counts encoded bytes, not characters.
    return QFile::encodeName(strName).size() <= 255;
}

bool IsAcceptableServerPath(const QString& strServerPath)
{
    for (const QString& segment : strServerPath.split(QLatin1Char('/'))) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    for (const QChar c : strServerPath) {
        if (c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return IsSafeFileName(FileNameFromServerPath(strServerPath));
}
