/*
 * Adapts the INI reader to Qt: both entry points load a CProfileFile, one from memory and one from
 * disk, and pass it to SectionOf, so they yield the same table for the same content.
 */
#include "app/ProfileFile.h"

#include <QFile>

#include "update/ProfileFile.h"

namespace {

QString CutValue(QString value)
{
    if (value.size() > PROFILE_VALUE_MAX) {
        // Lengths count UTF-16 units: 999 stay whole, and a pair straddling units 999 and 1000 is
        // dropped entirely, leaving 998.
        qsizetype cut = PROFILE_VALUE_MAX;
        // Never leave half of a surrogate pair at the end.
        if (value[cut - 1].isHighSurrogate())
            --cut;
        value.truncate(cut);
    }
    return value;
}

ProfileSection SectionOf(const CProfileFile& profile, const QString& section)
{
    ProfileSection keys;
    for (const auto& [key, value] : profile.GetSection(section.toStdString())) {
        // Keys that differ just in case fall together here; the first one met keeps its value.
        const QString name = QString::fromStdString(key).toUpper();
        if (!keys.contains(name))
            keys.insert(name, CutValue(QString::fromStdString(value)));
    }
    return keys;
}

} // namespace

ProfileSection ParseProfileSection(const QByteArray& bytes, const QString& section)
{
    CProfileFile profile;
    profile.Parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return SectionOf(profile, section);
}

ProfileSection ReadProfileSection(const QString& path, const QString& section)
{
    CProfileFile profile;
    if (!profile.Load(QFile::encodeName(path).toStdString()))
        return {};
    return SectionOf(profile, section);
}
