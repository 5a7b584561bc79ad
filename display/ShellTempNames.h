// The reserved temporary names of the shell thumbnail route: one per extension that
// the route can serve, reserved once at start-up by an empty "~DP....tmp" file in the
// private temporary folder (TempDirectory) so that the copy of a find of that type
// always has the same, free name. The copies are written like every saved find: beside
// the name, renamed to it when complete, never through a link.
#pragma once

#include <array>
#include <string>

#include <QString>

class CFSFile;

constexpr size_t SHELL_TEMP_NAME_COUNT = 17;

// The extensions with a reserved name, in table order.
const std::array<const char*, SHELL_TEMP_NAME_COUNT>& ShellTempExtensions();

// Start-up, on the user-interface thread: one unique "~DP" file per extension in the
// temporary directory. A slot whose name cannot be had stays empty.
void ReserveShellTempNames();
// Exit: deletes the reservation files ("<name>.tmp"); errors are ignored.
void DeleteShellTempNames();

// The reserved base name ("~DP1A2B") for an extension compared in upper case, or an
// empty text.
QString FindShellTempName(const std::string& extension);

struct CShellTempFile {
    QString fullPath;   // temporary directory + name + "." + the entry's own type text
    QString fileName;   // name + "." + type
};

// Saves the entry under its reserved name (overwriting a leftover copy without a
// question). False when the type has no reserved name or the save fails.
bool WriteShellTempFile(CFSFile* entry, CShellTempFile& written);
