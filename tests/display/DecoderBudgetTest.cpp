// The decoders' memory on pictures whose headers claim far more than their bytes hold:
// each decode runs in a fresh child process that measures how far the decode raised its
// peak resident size. A thumbnail decode stays near the thumbnail's size, a header beyond
// the pixel budget allocates nothing, and a decode without a fit box (the preview) stays
// within the byte budget.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "HostilePictures.h"
#include "display/DecodedPicture.h"
#include "display/DecoderType.h"

namespace {

struct CProbeRun {
    QString output;
    long extraKB = -1;
};

// Runs the probe on a file: its verdict and the memory the decode took.
CProbeRun RunProbe(const QString& file, const QString& code, QSize fitBox)
{
    QStringList arguments = {file, code};
    if (fitBox.isValid())
        arguments << QString::number(fitBox.width()) << QString::number(fitBox.height());
    QProcess probe;
    // Under AddressSanitizer freed memory waits in a quarantine of 256 MB, which would count
    // as memory the decode holds; the probe measures memory, not use after free.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("quarantine_size_mb=0"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(DECODE_PROBE_PATH), arguments);
    CProbeRun run;
    if (!probe.waitForFinished(120000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return run;
    const QStringList lines = QString::fromLatin1(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (lines.size() < 2 || !lines[1].startsWith(QStringLiteral("extra-kb ")))
        return run;
    run.output = lines[0];
    run.extraKB = lines[1].mid(9).toLong();
    return run;
}

constexpr long kMB = 1024;   // ru_maxrss counts kilobytes

} // namespace

class DecoderBudgetTest : public QObject {
    Q_OBJECT

private:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return file.fileName();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFile::exists(QStringLiteral(DECODE_PROBE_PATH)));
    }

    void memoryStaysWithinTheBudget_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QSize>("fitBox");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<long>("mostExtraKB");

        const QString pcx = QString::number(DECODER_PCX), tga = QString::number(DECODER_TGA);
        const QString png = QString::number(DECODER_PNG), psd = QStringLiteral("psd");
        const QSize thumbnail(100, 90);
        // Beyond the pixel budget: the type icon, nothing allocated for the picture.
        QTest::newRow("pcx 16384 x 16384 in 1 MB") << "huge.pcx" << MonochromePcx(16384) << pcx << thumbnail
                                                  << "over-budget 16384x16384" << 16 * kMB;
        QTest::newRow("tga 16384 x 16384 in 4 MB") << "huge.tga" << GrayRunLengthTga(16384, 16384) << tga
                                                  << thumbnail << "over-budget 16384x16384" << 16 * kMB;
        QTest::newRow("psd 30000 x 30000") << "huge.psd" << PackBitsPsd(30000, 30000, true) << psd << thumbnail
                                          << "over-budget 30000x30000" << 16 * kMB;
        QTest::newRow("png claiming 20000 x 20000") << "huge.png" << MonochromePng(20000, 20000, true) << png
                                                   << thumbnail << "over-budget 20000x20000" << 16 * kMB;
        // Within it: decoded straight to the thumbnail's size.
        QTest::newRow("pcx 10000 x 10000 thumbnail") << "big.pcx" << MonochromePcx(10000) << pcx << thumbnail
                                                    << "decoded 90x90 from 10000x10000" << 16 * kMB;
        QTest::newRow("tga 8192 x 8192 thumbnail") << "big.tga" << GrayRunLengthTga(8192, 8192) << tga
                                                  << thumbnail << "decoded 90x90 from 8192x8192" << 16 * kMB;
        QTest::newRow("psd 8000 x 6000 thumbnail") << "big.psd" << PackBitsPsd(8000, 6000) << psd << thumbnail
                                                  << "decoded 100x75 from 8000x6000" << 40 * kMB;
        // Qt decodes the PNG whole (1 bit per pixel); the reduction goes band by band.
        QTest::newRow("png 9000 x 9000 thumbnail") << "big.png" << MonochromePng(9000, 9000) << png << thumbnail
                                                  << "decoded 90x90 from 9000x9000" << 32 * kMB;
        // Without a fit box: the picture itself, or reduced to the byte budget.
        const long budgetKB = long(DECODE_MAX_IMAGE_BYTES / 1024);
        QTest::newRow("pcx 10000 x 10000 whole") << "whole.pcx" << MonochromePcx(10000) << pcx << QSize()
                                                << "decoded 10000x10000 from 10000x10000" << budgetKB;
        QTest::newRow("tga 10000 x 10000 colour, reduced") << "whole.tga" << ColourRunLengthTga(10000, 10000) << tga
                                                          << QSize() << "decoded 8192x8192 from 10000x10000"
                                                          << budgetKB + budgetKB / 4;
    }
    void memoryStaysWithinTheBudget()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, code);
        QFETCH(QSize, fitBox);
        QFETCH(QString, outcome);
        QFETCH(long, mostExtraKB);
        const QString file = Write(name, bytes);
        QVERIFY(!file.isEmpty());
        const CProbeRun run = RunProbe(file, code, fitBox);
        QCOMPARE(run.output, outcome);
        QVERIFY(run.extraKB >= 0);
        qInfo("%s (%lld KB): the decode took %ld KB", qPrintable(name), qint64(bytes.size() / 1024), run.extraKB);
        QVERIFY2(run.extraKB <= mostExtraKB, qPrintable(QStringLiteral("the decode took %1 KB").arg(run.extraKB)));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(DecoderBudgetTest)
#include "DecoderBudgetTest.moc"
