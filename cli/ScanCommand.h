// snapmend-cli scan: sweep a device, volume or image for lost files, list the finds, and
// save them when asked.
#pragma once

#include <string>

#include "cli/SaveSink.h"

struct ScanOptions {
    std::string source;
    std::string as = "auto";          // auto, raw, fat, ntfs
    std::string types = "jpg";        // comma list of row extensions, or "all"
    std::string saveFolder;           // empty: list only
    OverwritePolicy overwrite = OverwritePolicy::Ask;
    bool json = false;
    std::string mapFile;              // empty: no ddrescue map
    bool deletedOnly = false;         // list and save deleted files and carved finds only
    bool names = true;                // read the volume's directories first (--no-names: carve alone)
};

int RunScan(const ScanOptions& options);
