// Where updates come from and who signs them, kept per user by QSettings under
// "Tarvex"/"Snapmend", group "Update", beside the program's other settings:
//   Host       the update server's host name (default: the build's SNAPMEND_UPDATE_HOST)
//   Port       its HTTP port (default 80)
//   PublicKey  the maker's Ed25519 public key, 64 hex digits (default: the key built in)
// A value that is absent or not valid falls back to the built-in default.
#pragma once

#include "update/Signature.h"

#include <QString>

struct CUpdateSettings {
    QString strHost;
    int nPort = 80;
    PublicKey publicKey{};

    static CUpdateSettings Load();
    static CUpdateSettings BuiltIn();
};

namespace UpdateSettingKeys {
inline constexpr const char* GROUP = "Update";
inline constexpr const char* HOST = "Host";
inline constexpr const char* PORT = "Port";
inline constexpr const char* PUBLIC_KEY = "PublicKey";
} // namespace UpdateSettingKeys
