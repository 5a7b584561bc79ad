// How finds are written: one line per find for people, and the JSON document.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

class CFSFile;
class CLogicalDriver;

// "IMAGE_3.JPG   JPG      48213 bytes  (47 KB)  at byte 1048576" for a carved find of a
// scan without names; with them (withFolders), its path below the root and, for a file
// known by name, its status: "DCIM/100CANON/IMG_0001.JPG  JPG  48213 bytes  (47 KB)  at
// byte 1048576, deleted". A find with unreadable sectors gets "  (damaged: 4,096 bytes
// unreadable)" after it.
std::string FindLine(CFSFile& file, bool withFolders);

// The find as a JSON object: name, path below the root, status ("existing", "deleted",
// "carved"), type, size, first unit, byte offset, times (null for a carved find: it has
// none of its own), its byte extents and its unreadable bytes.
nlohmann::ordered_json FindJson(CFSFile& file);

// The source's description: its path, the driver's file-system text, unit size and range.
nlohmann::ordered_json SourceJson(const std::string& source, const CLogicalDriver& driver);

// "1.5 MB", "12 KB": a size for summaries.
std::string ShortSize(double bytes);
