// "Do not save onto the device you are recovering from": the destination folder against
// the disk of the scanned volume or drive.
#include "WizardTestSupport.h"

#include "engine/Driver.h"
#include "wizard/DestinationCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

class DestinationCheckTest : public QObject {
    Q_OBJECT

private slots:
    void imageIsNeverTheSameDisk();
    void folderOnTheScannedDisk();
    void partitionBelongsToItsDisk();
};

void DestinationCheckTest::imageIsNeverTheSameDisk()
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("card.img"));
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(1 << 20));
    CLogicalDriver driver;
    driver.m_strDevicePath = image.toStdString();
    RecordScannedDevice(&driver);
    // The image lies on some disk, and so does the folder beside it: still not the same.
    QVERIFY(!IsOnScannedDevice(dir.path()));
    RecordScannedDevice(nullptr);
    QVERIFY(!IsOnScannedDevice(dir.path()));
}

void DestinationCheckTest::folderOnTheScannedDisk()
{
    QTemporaryDir dir;
    const QString disk = DiskOfFolder(dir.path());
    if (disk.isEmpty() || !QFileInfo::exists(QStringLiteral("/dev/") + disk))
        QSKIP("the temporary folder does not lie on a block device here");
    CLogicalDriver driver;
    driver.m_strDevicePath = ("/dev/" + disk).toStdString();
    RecordScannedDevice(&driver);
    QVERIFY(IsOnScannedDevice(dir.path()));
    // A folder that does not exist yet is judged by its nearest existing parent.
    QVERIFY(IsOnScannedDevice(dir.filePath(QStringLiteral("new/sub"))));
    // A folder on another file system (memory-backed) is not on that disk.
    QVERIFY(!IsOnScannedDevice(QStringLiteral("/proc")));
}

void DestinationCheckTest::partitionBelongsToItsDisk()
{
    if (geteuid() != 0)
        QSKIP("attaching a loop device needs root");
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("disk.img"));
    {
        // One FAT partition from sector 2048 to the end, in a classic partition table.
        QByteArray mbr(512, '\0');
        const uint32_t first = 2048, count = (8u << 20) / 512 - first;
        char* entry = mbr.data() + 0x1BE;
        entry[4] = char(0x0C);
        for (int i = 0; i < 4; ++i) {
            entry[8 + i] = char((first >> (8 * i)) & 0xFF);
            entry[12 + i] = char((count >> (8 * i)) & 0xFF);
        }
        mbr[510] = char(0x55);
        mbr[511] = char(0xAA);
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(mbr), qint64(512));
        QVERIFY(file.resize(8 << 20));
    }
    QProcess losetup;
    losetup.start(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), QStringLiteral("-r"),
                                              QStringLiteral("-P"), image});
    if (!losetup.waitForFinished() || losetup.exitCode() != 0)
        QSKIP("no loop device available");
    const QString loop = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
    auto detach = qScopeGuard([&] { QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), loop}); });

    const QString name = QFileInfo(loop).fileName();
    QCOMPARE(DiskOfBlockDevice(loop), name);
    // Without udev the partition's node may not appear in /dev: make one from its number.
    QString partition = loop + QStringLiteral("p1");
    const QString sysDev = QStringLiteral("/sys/block/%1/%1p1/dev").arg(name);
    if (!WaitUntil([&] { return QFileInfo::exists(partition) || QFileInfo::exists(sysDev); }, 5000))
        QSKIP("the kernel did not read the partition table");
    if (!QFileInfo::exists(partition)) {
        QFile numbers(sysDev);
        QVERIFY(numbers.open(QIODevice::ReadOnly));
        const QList<QByteArray> parts = numbers.readAll().trimmed().split(':');
        QCOMPARE(parts.size(), 2);
        partition = dir.filePath(QStringLiteral("p1"));
        QCOMPARE(::mknod(QFile::encodeName(partition).constData(), S_IFBLK | 0400,
                         makedev(parts[0].toUInt(), parts[1].toUInt())), 0);
    }
    QCOMPARE(DiskOfBlockDevice(partition), name);
    QCOMPARE(DiskOfBlockDevice(image), QString());   // a regular file is no disk
}

QTEST_MAIN(DestinationCheckTest)
#include "DestinationCheckTest.moc"
