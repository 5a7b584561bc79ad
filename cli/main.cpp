// snapmend-cli: finds lost pictures and media on a card, drive or disk image and saves
// them, from the command line. The same engine as the wizard, without the windows.
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/DevicesCommand.h"
#include "cli/ExitCodes.h"
#include "cli/ScanCommand.h"
#include "cli/TypeList.h"
#include "platform/Console.h"
#include "platform/SourceLookup.h"

#ifndef SNAPMEND_VERSION_TEXT
// Fallback for builds that do not define the macro; --version then prints "snapmend-cli unknown".
#define SNAPMEND_VERSION_TEXT "unknown"
#endif

// Declares the command line, parses it, then hands over to one of two commands. The parser keeps
// references to the local variables bound below and fills them in during app.parse, so they must
// stay alive until then and hold their final values only afterwards.
int main(int argc, char** argv)
{
    CLI::App app{"Snapmend: finds lost pictures and media on cards, drives and disk images by their content,\n"
                 "and copies them to a folder of your choice. The scanned device is only ever read.",
                 "snapmend-cli"};
    app.set_version_flag("--version", std::string("snapmend-cli ") + SNAPMEND_VERSION_TEXT);
    // Running without a subcommand is a parse error, so it ends in EXIT_USAGE below.
    app.require_subcommand(1);
    // Options start with "-" on every system: CLI11 would take "/..." for an option on
    // Windows, and a path may start with "/" there too.
    app.allow_windows_style_options(false);
    app.footer("Exit status: 0 done, 1 error, 2 usage error, 130 interrupted (Ctrl-C).");

    bool devicesJson = false;
    CLI::App* devices = app.add_subcommand("devices", "List the volumes and physical drives that can be scanned");
    devices->add_flag("--json", devicesJson, "Print the list as JSON");

    ScanOptions scan;
    // Kept as text because the option's check compares strings; it is turned into an
    // OverwritePolicy after parsing.
    std::string overwrite = "ask";
    CLI::App* scanCommand = app.add_subcommand("scan", "Scan a device, volume, mount point or disk image for lost files");
    scanCommand->add_option("SOURCE", scan.source, SourceKindsText())
        ->required();
    // In CLI11 default_str changes only the default shown in the help. Without --as the field
    // keeps whatever value it already had, so the text here and the initial value must be changed
    // together. The same holds for the other options below.
    scanCommand->add_option("--as", scan.as, "How to read SOURCE: auto picks FAT, NTFS or exFAT by the boot sector, else raw")
        ->check(CLI::IsMember({"auto", "raw", "fat", "ntfs", "exfat"}))
        ->default_str("auto");
    scanCommand->add_option("--types", scan.types, "File types to look for: a comma list of " + KnownTypeNames() +
                                                       ", or all")
        ->default_str("jpg");
    scanCommand->add_option("--save", scan.saveFolder, "Save every find into this folder (created when missing)");
    scanCommand->add_option("--overwrite", overwrite, "When a saved file exists: ask, skip (keep it) or replace")
        ->check(CLI::IsMember({"ask", "skip", "replace"}))
        ->default_str("ask");
    scanCommand->add_flag("--json", scan.json, "Print the source and the finds as JSON on stdout");
    scanCommand->add_option("--map", scan.mapFile,
                            "Write the unreadable areas met by the scan to this file as a GNU ddrescue map");
    scanCommand->add_flag("--deleted-only", scan.deletedOnly,
                          "List and save only deleted files and carved finds, not the files the volume still lists");
    scanCommand->add_flag("--show-overwritten", scan.showOverwritten,
                          "Also list deleted files whose space another file has used since (status overwritten); "
                          "--save leaves them out");
    scanCommand->add_flag("--save-overwritten", scan.saveOverwritten,
                          "List overwritten files and save them too, below Overwritten/ in the --save folder");
    std::string codePage = "437";
    scanCommand->add_option("--codepage", codePage,
                            "Code page of FAT short (8.3) names: 437 (DOS Latin US, most cameras) or 850 (DOS Latin 1)")
        ->check(CLI::IsMember({"437", "850"}))
        ->default_str("437");
    // The option is worded as a negative, while scan.names is positive; the value is inverted
    // after parsing.
    bool noNames = false;
    scanCommand->add_flag("--no-names", noNames,
                          "Do not read the volume's folders for original names: carve every unit alone");

    // Arguments and output are UTF-8 on every system.
    PrepareConsole();
    // The pointers below refer into these strings, so this vector must outlive the parse and must
    // not change in between.
    const std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments)
        pointers.push_back(argument.c_str());
    // CLI11 also reports --help and --version by throwing. app.exit prints the fitting text and
    // returns 0 for those two, which becomes EXIT_DONE; its various codes for real mistakes all
    // become EXIT_USAGE.
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? EXIT_DONE : EXIT_USAGE;
    }

    // A subcommand converts to true when it was given on the command line. One is required, so
    // anything past this point is a scan.
    if (*devices)
        return RunDevices(devicesJson);

    // The check on --overwrite has already refused other words, so the last branch stands for
    // "ask".
    scan.overwrite = overwrite == "skip"      ? OverwritePolicy::Skip
                     : overwrite == "replace" ? OverwritePolicy::Replace
                                              : OverwritePolicy::Ask;
    scan.names = !noNames;
    // Only "437" or "850" can arrive here, because the option's check refuses the rest.
    ParseOemCodePage(codePage, scan.codePage);
    return RunScan(scan);
}
