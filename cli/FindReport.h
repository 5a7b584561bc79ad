// How finds are written: one line per find for people, and the JSON document.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

class CFSFile;
class CLogicalDriver;

// "IMAGE_3.JPG   JPG      48213 bytes  (47 KB)  at byte 1048576", and for a find with
// unreadable sectors "  (damaged: 4,096 bytes unreadable)" after it.
std::string FindLine(CFSFile& file);

// The find as a JSON object: name, type, size, first unit, byte offset, unreadable bytes.
nlohmann::ordered_json FindJson(CFSFile& file);

// The source's description: its path, the driver's file-system text, unit size and range.
nlohmann::ordered_json SourceJson(const std::string& source, const CLogicalDriver& driver);

// "1.5 MB", "12 KB": a size for summaries.
std::string ShortSize(double bytes);
