/*
 * Builds the update settings in two layers: BuiltIn gives the host, port and key compiled in, and
 * Load lays the user's stored values over them. Each stored value is judged alone, so one bad
 * entry leaves the others in force.
 */
#include "update/UpdateSettings.h"

#include <QSettings>

#ifndef SNAPMEND_UPDATE_HOST
#error "SNAPMEND_UPDATE_HOST must name the default update server"
#endif
#ifndef SNAPMEND_UPDATE_PUBLIC_KEY
#error "SNAPMEND_UPDATE_PUBLIC_KEY must hold the maker's public key in hex"
#endif

CUpdateSettings CUpdateSettings::BuiltIn()
{
    CUpdateSettings settings;
    settings.strHost = QStringLiteral(SNAPMEND_UPDATE_HOST);
    settings.nPort = 80;
    if (const auto key = ParsePublicKey(SNAPMEND_UPDATE_PUBLIC_KEY))
        settings.publicKey = *key;
    return settings;
}

CUpdateSettings CUpdateSettings::Load()
{
    CUpdateSettings settings = BuiltIn();
    QSettings stored(QStringLiteral("Tarvex"), QStringLiteral("Snapmend"));
    stored.beginGroup(QString::fromLatin1(UpdateSettingKeys::GROUP));

    const QString host = stored.value(QString::fromLatin1(UpdateSettingKeys::HOST)).toString().trimmed();
    if (!host.isEmpty())
        settings.strHost = host;

    // toInt clears ok for an absent or non-numeric value, so the 0 it then returns is not used;
    // 70000 fails the range test and leaves port 80.
    bool ok = false;
    const int port = stored.value(QString::fromLatin1(UpdateSettingKeys::PORT)).toInt(&ok);
    if (ok && port >= 1 && port <= 65535)
        settings.nPort = port;

    const QString keyText = stored.value(QString::fromLatin1(UpdateSettingKeys::PUBLIC_KEY)).toString();
    if (const auto key = ParsePublicKey(keyText.toStdString()))
        settings.publicKey = *key;
    return settings;
}
