#include "app/CommandLine.h"

#include <cstdio>
#include <string_view>

#ifndef SNAPMEND_VERSION_TEXT
#define SNAPMEND_VERSION_TEXT "unknown"
#endif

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
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--")
            break;
        const bool help = argument == "-h" || argument == "--help";
        if (help || argument == "--version") {
            const std::string text = help ? WizardHelpText() : WizardVersionText();
            std::fputs(text.c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    return std::nullopt;
}
