#include "app/ProfileFile.h"

#include <QFile>
#include <QStringDecoder>

QString DecodeProfileText(const QByteArray& bytes)
{
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) {
        QStringDecoder utf16(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        return utf16(bytes.mid(2));
    }
    // The 8-bit code page of a Linux system is UTF-8. A UTF-8 byte-order mark written by
    // an editor is skipped so that it does not hide the first section header.
    QByteArray text = bytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    return QString::fromUtf8(text);
}

namespace {

bool IsSectionHeader(const QString& line, QString* name)
{
    if (!line.startsWith(u'['))
        return false;
    qsizetype close = line.indexOf(u']');
    *name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
    return true;
}

QString UnquotedValue(QString value)
{
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.mid(1, value.size() - 2);
    if (value.size() > PROFILE_VALUE_MAX) {
        qsizetype cut = PROFILE_VALUE_MAX;
        // Never leave half of a surrogate pair at the end.
        if (value[cut - 1].isHighSurrogate())
            --cut;
        value.truncate(cut);
    }
    return value;
}

} // namespace

ProfileSection ParseProfileSection(const QString& text, const QString& section)
{
    ProfileSection keys;
    enum { Before, Inside, After } state = Before;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();   // also drops the \r of CR LF line ends
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        QString name;
        if (IsSectionHeader(line, &name)) {
            if (state == Inside)
                state = After;   // only the first section of that name is read
            else if (state == Before && name.compare(section, Qt::CaseInsensitive) == 0)
                state = Inside;
            continue;
        }
        if (state != Inside)
            continue;
        qsizetype equal = line.indexOf(u'=');
        if (equal < 0)
            continue;
        QString key = line.left(equal).trimmed().toUpper();
        if (key.isEmpty() || keys.contains(key))
            continue;
        keys.insert(key, UnquotedValue(line.mid(equal + 1).trimmed()));
    }
    return keys;
}

ProfileSection ReadProfileSection(const QString& path, const QString& section)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseProfileSection(DecodeProfileText(file.readAll()), section);
}
