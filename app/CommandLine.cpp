/*
 * Turns the arguments into a list of images and flags, and answers help and version requests
 * straight from argv. AnswerInformationOptions works on the raw array with the standard library
 * alone, while ParseCommandLine takes the list as a QStringList. Both stop looking for options at
 * "--".
 */
#include "app/CommandLine.h"

#include <cstdio>
#include <string_view>

#include <QUrl>

#ifndef SNAPMEND_VERSION_TEXT
#define SNAPMEND_VERSION_TEXT "unknown"
#endif

CommandLine ParseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        // A lone "-" is too short to be an option and counts as an image name. After "--" a name
        // such as "-card.img" is an image too.
        if (!optionsEnded && argument.startsWith(u'-') && argument.size() > 1) {
            if (argument == QLatin1String("--"))
                optionsEnded = true;
            else if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
                line.showHelp = true;
            else if (argument == QLatin1String("--version"))
                line.showVersion = true;
            else if (line.error.isEmpty())
                line.error = QStringLiteral("unknown option %1").arg(argument);
            // Options never reach the image list. An unknown one does not end the loop: the first
            // is kept as the error and later arguments are still read.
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

std::string WizardHelpText()
{
    return "Usage: snapmend [IMAGE...]\n"
           "\n"
           "Tarvex Snapmend, the picture recovery wizard: finds lost pictures and media on memory\n"
           "cards, USB sticks, disks and disk images by their content, and copies the ones you\n"
           "choose into a folder. The scanned device is only ever read.\n"
           "\n"
           "Arguments:\n"
           "  IMAGE        A disk image to open: it is added to the \"Disk Images\" group of the\n"
           "               device page, and the first one is selected.\n"
           "\n"
           "Options:\n"
           "  -h, --help   Show this help and exit.\n"
           "  --version    Show the version and exit.\n"
           "\n"
           "Qt's own options, such as -platform and -style, are accepted too.\n"
           "snapmend-cli is the same engine on the command line.\n";
}

std::string WizardVersionText()
{
    return std::string("snapmend ") + SNAPMEND_VERSION_TEXT + "\n";
}

std::optional<int> AnswerInformationOptions(int argc, const char* const* argv)
{
    // Starts at 1 to skip the program's name. The first match decides, so "--version --help"
    // prints the version.
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--")
            break;
        const bool help = argument == "-h" || argument == "--help";
        if (help || argument == "--version") {
            const std::string text = help ? WizardHelpText() : WizardVersionText();
            std::fputs(text.c_str(), stdout);
            // Flushing here brings a write error out while it can still become exit status 1.
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    return std::nullopt;
}
