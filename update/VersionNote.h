// The product version embedded in a program file, read without running the program.
//
// The build puts the version text into an ELF note (owner "Snapmend", type 1, the text
// with its terminating zero as the description) in a section ".note.snapmend.version"
// that is also part of a PT_NOTE segment, so it survives strip. `readelf -n` shows it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

inline constexpr const char* VERSION_NOTE_OWNER = "Snapmend";
inline constexpr unsigned VERSION_NOTE_TYPE = 1;
// The longest version text accepted (it must fit the updater's 64-byte buffer).
inline constexpr size_t VERSION_NOTE_MAX_TEXT = 63;

// The version text of the note in the ELF file at path, or nothing when the file is
// missing, is not an ELF file, or carries no well-formed version note.
std::optional<std::string> ReadEmbeddedVersion(const std::filesystem::path& path);
