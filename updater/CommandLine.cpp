/*
 * Joins the arguments and splits them again, so blank, padded or split arguments are judged alike.
 */
#include "updater/CommandLine.h"

bool IsQuietCommandLine(const QStringList& arguments)
{
    const QString line = arguments.join(QLatin1Char(' ')).left(128);
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.size() == 1 && words.front().compare(QLatin1String("q"), Qt::CaseInsensitive) == 0;
}
