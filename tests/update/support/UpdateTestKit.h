// Shared pieces of the update tests: a key pair made at test time, the update settings
// pointed at a local server, and a program folder holding an installed "snapmend".
#pragma once

#include "update/Signature.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <array>

class CTestKeyPair {
public:
    CTestKeyPair(); // a fresh random pair
    QByteArray Sign(const QByteArray& message) const;
    const PublicKey& Public() const { return m_public; }
    QString PublicHex() const;
    // The secret key's seed as the publisher's key file holds it (64 hex digits).
    QByteArray SeedHex() const;

private:
    PublicKey m_public{};
    std::array<std::uint8_t, 64> m_secret{};
};

// Writes group "Update" of the per-user settings (host, port, and key when given).
void WriteUpdateSettings(const QString& host, int port, const QString& publicKeyHex = QString());
void ClearUpdateSettings();

// A temporary folder that is the current directory while the object lives. With a
// version, it holds "snapmend": the test program built with that version note.
class CProgramFolder {
public:
    explicit CProgramFolder(bool bWithProgram = true);
    ~CProgramFolder();
    QString Path() const { return m_dir.path() + QLatin1Char('/'); }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }
    QByteArray ReadFile(const QString& name) const;
    void WriteFile(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
    QString m_strPreviousCurrent;
};

// The bytes of the test program that carries the version note "1.860".
QByteArray FakeSnapmendBytes();

// The lines that give file n of an update list its size and SHA-256 ("FILEn_SIZE=...",
// "FILEn_SHA256=...", each ending in CR LF).
QByteArray ChecksumLines(int n, const QByteArray& bytes);
