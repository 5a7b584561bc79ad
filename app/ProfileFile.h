// A reader for the profile (INI) files that carry the translations.
//
// The rules are those of the classic profile-file reader: section names and keys match
// without regard to case, blanks around keys and values are ignored, a value enclosed in
// a pair of double quotes loses them, a value is cut after 999 characters, and the first
// occurrence of a key wins. A file that begins with the UTF-16 little-endian byte-order
// mark is UTF-16; any other file is read as 8-bit text in the system's encoding (UTF-8).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Longest value a lookup returns; longer values are cut here.
constexpr int PROFILE_VALUE_MAX = 999;

// Keys are stored upper-cased; values exactly as read (quotes removed, cut to 999).
using ProfileSection = QHash<QString, QString>;

// The text of a profile file's bytes (byte-order mark rule above; the mark is dropped).
QString DecodeProfileText(const QByteArray& bytes);

// The keys of one section of an already decoded text. Empty when the section is absent.
ProfileSection ParseProfileSection(const QString& text, const QString& section);

// Reads the file and parses one section. Empty when the file cannot be read.
ProfileSection ReadProfileSection(const QString& path, const QString& section);
