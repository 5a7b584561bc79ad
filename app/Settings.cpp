/*
 * Reads and writes whole numbers in the user's settings, opening the store anew for each call.
 */
#include "app/Settings.h"

#include <QSettings>

namespace SnapmendSettings {

int ReadInt(const QString& name, int def)
{
    QSettings settings(QStringLiteral("Tarvex"), QStringLiteral("Snapmend"));
    settings.beginGroup(QStringLiteral("Settings"));
    // An absent entry gives an invalid QVariant, whose toInt fails just as it does for text like
    // "abc"; both lead to def.
    const QVariant value = settings.value(name);
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : def;
}

void WriteInt(const QString& name, int value)
{
    QSettings settings(QStringLiteral("Tarvex"), QStringLiteral("Snapmend"));
    settings.beginGroup(QStringLiteral("Settings"));
    settings.setValue(name, value);
    // Writes the change out now.
    settings.sync();
}

} // namespace SnapmendSettings
