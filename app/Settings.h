// The two persistent settings, kept per user by QSettings under "Tarvex"/"Snapmend",
// group "Settings" (the Linux home of what Windows keeps in the registry).
#pragma once

#include <QString>

namespace SnapmendSettings {

inline constexpr int AUTO_UPDATE_DEFAULT = 0;
inline constexpr int LANGUAGE_DEFAULT = -1;

// The value, or def when it is absent or not a whole number.
int ReadInt(const QString& name, int def);
void WriteInt(const QString& name, int value);

inline int AutoUpdate() { return ReadInt(QStringLiteral("AutoUpdate"), AUTO_UPDATE_DEFAULT); }
inline int Language() { return ReadInt(QStringLiteral("Language"), LANGUAGE_DEFAULT); }
inline void WriteAutoUpdate(int value) { WriteInt(QStringLiteral("AutoUpdate"), value); }

} // namespace SnapmendSettings
