#include "app/CommandLine.h"

#include <QUrl>

CommandLine ParseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (!optionsEnded && argument.startsWith(u'-') && argument.size() > 1) {
            if (argument == QLatin1String("--"))
                optionsEnded = true;
            else if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
                line.showHelp = true;
            else if (argument == QLatin1String("--version"))
                line.showVersion = true;
            else if (line.error.isEmpty())
                line.error = QStringLiteral("unknown option %1").arg(argument);
            continue;
        }
        if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(argument);
            if (url.isLocalFile()) {
                line.images << url.toLocalFile();
                continue;
            }
        }
        line.images << argument;
    }
    return line;
}

QString CommandLineUsage()
{
    return QStringLiteral(
        "Usage: snapmend [IMAGE...]\n"
        "Opens the recovery wizard. Disk images given here are listed under \"Disk Images\" on the\n"
        "device page, the first one selected.\n"
        "  -h, --help     show this text\n"
        "  --version      show the version\n");
}
