/*
 * Supplies what the update tests share: signing keys, stored settings, checksum lines for a list,
 * and a temporary program folder. The settings live in the user's own store and outlast the
 * process until ClearUpdateSettings removes them. CProgramFolder changes the current directory of
 * the whole process, so two of them must end in the reverse order of their creation.
 */
#include "UpdateTestKit.h"

#include "update/UpdateSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <sodium.h>

#ifndef FAKE_SNAPMEND_PATH
#error "FAKE_SNAPMEND_PATH must name the test program with the version note"
#endif

CTestKeyPair::CTestKeyPair()
{
    if (sodium_init() < 0)
        return;
    crypto_sign_keypair(m_public.data(), m_secret.data());
}

QByteArray CTestKeyPair::Sign(const QByteArray& message) const
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()), m_secret.data());
    return signature;
}

QString CTestKeyPair::PublicHex() const
{
    // The 32 key bytes become 64 hex digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(m_public.data()), 32).toHex());
}

QByteArray CTestKeyPair::SeedHex() const
{
    // The 32-byte seed is enough to recreate the whole pair, so it can stand for the longer secret
    // key.
    QByteArray seed(crypto_sign_SEEDBYTES, '\0');
    crypto_sign_ed25519_sk_to_seed(reinterpret_cast<unsigned char*>(seed.data()), m_secret.data());
    return seed.toHex();
}

void WriteUpdateSettings(const QString& host, int port, const QString& publicKeyHex)
{
    QSettings settings(QStringLiteral("Tarvex"), QStringLiteral("Snapmend"));
    settings.beginGroup(QString::fromLatin1(UpdateSettingKeys::GROUP));
    // An empty name removes every key in the open group. Without this, a public key from an
    // earlier call would survive when publicKeyHex is empty.
    settings.remove(QString());
    settings.setValue(QString::fromLatin1(UpdateSettingKeys::HOST), host);
    settings.setValue(QString::fromLatin1(UpdateSettingKeys::PORT), port);
    if (!publicKeyHex.isEmpty())
        settings.setValue(QString::fromLatin1(UpdateSettingKeys::PUBLIC_KEY), publicKeyHex);
    // Writes the values out now, so that another process started by the test can read them.
    settings.sync();
}

void ClearUpdateSettings()
{
    QSettings settings(QStringLiteral("Tarvex"), QStringLiteral("Snapmend"));
    settings.remove(QString::fromLatin1(UpdateSettingKeys::GROUP));
    settings.sync();
}

// Gives the size and hash lines for file n, without the FILE line itself. For n = 0 and 13 bytes
// the first line is FILE0_SIZE=13.
QByteArray ChecksumLines(int n, const QByteArray& bytes)
{
    QByteArray digest(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                       reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()));
    const QByteArray key = "FILE" + QByteArray::number(n);
    return key + "_SIZE=" + QByteArray::number(bytes.size()) + "\r\n" + key + "_SHA256=" + digest.toHex() + "\r\n";
}

QByteArray FakeSnapmendBytes()
{
    QFile file(QStringLiteral(FAKE_SNAPMEND_PATH));
    // A program that cannot be opened gives empty bytes, so callers should check for that.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

CProgramFolder::CProgramFolder(bool bWithProgram) : m_strPreviousCurrent(QDir::currentPath())
{
    if (bWithProgram) {
        const QString program = m_dir.filePath(QStringLiteral("snapmend"));
        QFile::copy(QStringLiteral(FAKE_SNAPMEND_PATH), program);
        // Sets the usual rights of an installed program: the owner may write, and everyone may
        // read and run it.
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    }
    // From here on relative paths lead into the temporary folder. The previous directory was noted
    // before this, in the initialiser.
    QDir::setCurrent(m_dir.path());
}

CProgramFolder::~CProgramFolder()
{
    // Runs before m_dir is destroyed, so the process has left the folder by the time it is
    // deleted.
    QDir::setCurrent(m_strPreviousCurrent);
}

// A missing file and an empty one both read as empty bytes.
QByteArray CProgramFolder::ReadFile(const QString& name) const
{
    QFile file(FilePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void CProgramFolder::WriteFile(const QString& name, const QByteArray& bytes) const
{
    QFile file(FilePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}
