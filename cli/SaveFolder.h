// The folder that receives the saved finds: created when missing, checked for writing
// before a scan starts (so a long scan does not end in a refusal), and kept off the
// device that is being scanned.
#pragma once

#include <string>

// Creates the folder (and its parents) when needed. False with a one-line reason when it
// cannot hold files, or when it lies on the volume or physical disk that `sourcePath`
// (the device being scanned) belongs to.
bool PrepareSaveFolder(const std::string& folder, const std::string& sourcePath, std::string& error);
