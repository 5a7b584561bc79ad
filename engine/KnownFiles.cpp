/*
 * Gives each find origin its word for listings, and makes a name from a volume usable as one file
 * name.
 */
#include "engine/KnownFiles.h"

#include "platform/PathText.h"

const char* FindOriginWord(FindOrigin origin)
{
    switch (origin) {
    case FindOrigin::Existing: return "existing";
    case FindOrigin::Deleted: return "deleted";
    case FindOrigin::Orphan: return "orphan";
    case FindOrigin::Overwritten: return "overwritten";
    case FindOrigin::Carved: break;
    }
    return "carved";
}

std::string SafeFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return "_";
    std::string safe = name;
    for (char& c : safe) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters where
        // char is signed.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || IsReservedInFileName(c))
            c = '_';
    }
    return safe;
}
