// The translation side of the profile (INI) reader: one section of a language file as a
// table for the Qt code. Parsing follows CProfileFile's rules; on top of them a value is
// cut after 999 characters, as a lookup into a fixed buffer would cut it.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Longest value a lookup returns; longer values are cut here.
constexpr int PROFILE_VALUE_MAX = 999;

// Keys are stored upper-cased; values exactly as read (quotes removed, cut to 999).
using ProfileSection = QHash<QString, QString>;

// The keys of one section of a file's bytes. Empty when the section is absent.
ProfileSection ParseProfileSection(const QByteArray& bytes, const QString& section);

// Reads the file and parses one section. Empty when the file cannot be read.
ProfileSection ReadProfileSection(const QString& path, const QString& section);
