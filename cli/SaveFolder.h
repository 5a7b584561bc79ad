// The folder that receives the saved finds: created when missing, checked for writing
// before a scan starts (so a long scan does not end in a refusal), and kept off the
// device that is being scanned.
#pragma once

#include <string>

// Creates the folder (and its parents) when needed. False with a one-line reason when it
// cannot hold files, or when it lies on the same physical device as `sourcePath`.
bool PrepareSaveFolder(const std::string& folder, const std::string& sourcePath, std::string& error);

// Whether two block devices (a disk and one of its partitions, or two partitions of the
// same disk) share a physical device. Non-block paths never do.
bool OnSamePhysicalDevice(unsigned long long deviceA, unsigned long long deviceB);
