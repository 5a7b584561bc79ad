// Thumbnails of finds read through the raw driver from a drive in memory, rendered on a
// worker thread as the scan does: decoded pictures, the shell route (video frames,
// Photoshop composites, type icons), rejections and the reserved temporary names.
#include <future>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "DisplayTestSupport.h"
#include "HostilePictures.h"
#include "display/Thumbnail.h"
#include "display/ThumbnailPool.h"
#include "display/TypeIcons.h"

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kOuter = qRgb(0xC0, 0xC0, 0xC0);
const QRgb kInner = qRgb(0x80, 0x80, 0x80);
const QRgb kGreen = qRgb(0, 0xC0, 0);

bool Near(QRgb pixel, QRgb expected, int tolerance = 24)
{
    return std::abs(qRed(pixel) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

// The scan calls RenderThumbnail on its worker thread; so do these tests.
QImage RenderOnWorker(CFSFile* find, CFindBytes bytes)
{
    return std::async(std::launch::async, [&] { return RenderThumbnail(find, bytes); }).get();
}

bool HasFrame(const QImage& thumbnail)
{
    for (int x = 0; x < 100; ++x)
        if (thumbnail.pixel(x, 0) != kOuter || thumbnail.pixel(x, 89) != kOuter)
            return false;
    for (int y = 0; y < 90; ++y)
        if (thumbnail.pixel(0, y) != kOuter || thumbnail.pixel(99, y) != kOuter)
            return false;
    for (int x = 1; x < 99; ++x)
        if (thumbnail.pixel(x, 1) != kInner || thumbnail.pixel(x, 88) != kInner)
            return false;
    for (int y = 1; y < 89; ++y)
        if (thumbnail.pixel(1, y) != kInner || thumbnail.pixel(98, y) != kInner)
            return false;
    return true;
}

// Everything in the temporary folder (this process's TMPDIR), below it too.
QStringList TemporaryFiles()
{
    QStringList names;
    QDirIterator all(QDir::tempPath(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
    while (all.hasNext())
        names << all.next();
    return names;
}

} // namespace

class ThumbnailTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_media.isValid() && m_temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        PrepareTypeIcons();

        // Solid green pictures of known sizes: where the green lands is the placement.
        const QStringList green = {"xc:#00C000", "-type", "TrueColor"};
        auto picture = [&](const QString& file, const QString& size, const std::string& type) {
            return m_drive.Add(MakeWithConvert(m_media, file, QStringList{"-size", size} << green), type);
        };
        m_jpg = picture("a.jpg", "640x480", "JPG");
        m_png = picture("a.png", "50x40", "PNG");
        m_gif = picture("a.gif", "100x200", "GIF");
        m_bmp = picture("a.bmp", "200x100", "BMP");
        m_tga = picture("a.tga", "320x240", "TGA");
        m_tif = picture("a.tif", "90x120", "TIF");
        m_pcx = picture("a.pcx", "300x300", "PCX");
        m_psd = picture("a.psd", "400x200", "PSD");
        m_mp4 = m_drive.Add(MakeWithFfmpeg(m_media, "clip.mp4",
                                           {"-f", "lavfi", "-i", "color=c=0x00C000:size=320x240:rate=10", "-f", "lavfi",
                                            "-i", "sine=frequency=440:duration=2", "-t", "2", "-pix_fmt", "yuv420p",
                                            "-c:v", "libx264", "-c:a", "aac"}),
                            "MP4");
        m_wav = m_drive.Add(MakeWithFfmpeg(m_media, "tone.wav", {"-f", "lavfi", "-i", "sine=duration=1"}), "WAV");
        m_mov = m_drive.Add(MakeWithFfmpeg(m_media, "clip.mov",
                                           {"-f", "lavfi", "-i", "color=c=0x00C000:size=160x120:rate=10", "-t", "1",
                                            "-pix_fmt", "yuv420p", "-c:v", "libx264"}),
                            "mov");
        QByteArray damaged = MakeWithConvert(m_media, "d.jpg", {"-size", "640x480", "plasma:fractal"});
        const int sof = damaged.indexOf(QByteArray("\xFF\xC0", 2));
        QVERIFY(sof > 0);
        damaged[sof + 4] = char(3);   // a sample precision no decoder takes
        m_damaged = m_drive.Add(damaged, "JPG");
        // Pictures from a failing card: 4 KiB in the middle cannot be read.
        const QByteArray plasma = MakeWithConvert(m_media, "p.jpg", {"-size", "640x480", "plasma:fractal", "-quality", "95"});
        m_unreadableJpg = m_drive.Add(plasma, "JPG", uint64_t(plasma.size() / 2 / 512 * 512), 4096);
        const QByteArray noise = MakeWithConvert(m_media, "n.png", {"-size", "300x300", "plasma:fractal"});
        m_unreadablePng = m_drive.Add(noise, "PNG", uint64_t(noise.size() / 2 / 512 * 512), 4096);
        m_empty = m_drive.Add(QByteArray(), "JPG");
        m_notPsd = m_drive.Add(QByteArray(4096, 'x'), "PSD");
        m_hugePcx = m_drive.Add(MonochromePcx(16384), "PCX");
        m_hugePsd = m_drive.Add(PackBitsPsd(30000, 30000, true), "PSD");
        QVERIFY(m_drive.Open());
    }

    void decodedPicturesAreFitted_data()
    {
        QTest::addColumn<int>("find");
        QTest::addColumn<QRect>("placed");   // where the green picture must land
        QTest::newRow("jpg 640x480") << int(m_jpg) << QRect(QPoint(0, 7), QPoint(99, 81));
        QTest::newRow("png 50x40 keeps its size") << int(m_png) << QRect(QPoint(25, 25), QPoint(74, 64));
        QTest::newRow("gif 100x200") << int(m_gif) << QRect(QPoint(27, 0), QPoint(71, 89));
        QTest::newRow("bmp 200x100") << int(m_bmp) << QRect(QPoint(0, 20), QPoint(99, 69));
        QTest::newRow("tga 320x240") << int(m_tga) << QRect(QPoint(0, 7), QPoint(99, 81));
        QTest::newRow("tif 90x120") << int(m_tif) << QRect(QPoint(16, 0), QPoint(82, 89));
        QTest::newRow("pcx 300x300") << int(m_pcx) << QRect(QPoint(5, 0), QPoint(94, 89));
    }
    void decodedPicturesAreFitted()
    {
        QFETCH(int, find);
        QFETCH(QRect, placed);
        CVirtualFile* file = m_drive.Find(size_t(find));
        QVERIFY(!file->m_bPreviewable);
        const QImage thumbnail = RenderOnWorker(file, m_drive.FoundBytes(file));
        QCOMPARE(thumbnail.size(), QSize(100, 90));
        QVERIFY(file->m_bPreviewable);
        QVERIFY(HasFrame(thumbnail));

        // Inside the placement (away from its smoothed edge and the frame): green.
        const QRect inside = placed.adjusted(1, 1, -1, -1).intersected(QRect(2, 2, 96, 86));
        for (QPoint p : {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight(), inside.center()})
            QVERIFY2(Near(thumbnail.pixel(p), kGreen), qPrintable(QStringLiteral("at %1,%2").arg(p.x()).arg(p.y())));
        // Outside it, inside the frame: white.
        for (int y = 2; y < 88; ++y)
            for (int x = 2; x < 98; ++x)
                if (!placed.adjusted(-1, -1, 1, 1).contains(x, y))
                    QVERIFY2(thumbnail.pixel(x, y) == kWhite, qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
    }

    // The shell route: a copy under the reserved name, a picture from the file, centred.
    void shellRouteGivesPictures_data()
    {
        QTest::addColumn<int>("find");
        QTest::addColumn<QSize>("pictureSize");
        QTest::newRow("mp4 video frame") << int(m_mp4) << QSize(100, 75);
        QTest::newRow("psd composite") << int(m_psd) << QSize(100, 50);
        QTest::newRow("mov spelt in lower case") << int(m_mov) << QSize(100, 75);
    }
    void shellRouteGivesPictures()
    {
        QFETCH(int, find);
        QFETCH(QSize, pictureSize);
        CVirtualFile* file = m_drive.Find(size_t(find));
        const QImage thumbnail = RenderOnWorker(file, m_drive.FoundBytes(file));
        QCOMPARE(thumbnail.size(), QSize(100, 90));
        QVERIFY(file->m_bPreviewable);
        QVERIFY(HasFrame(thumbnail));
        const QRect placed(QPoint((100 - pictureSize.width()) / 2, (90 - pictureSize.height()) / 2), pictureSize);
        QVERIFY2(Near(thumbnail.pixel(placed.center()), kGreen, 40),
                 qPrintable(QString::number(thumbnail.pixel(placed.center()), 16)));
        QCOMPARE(thumbnail.pixel(50, placed.top() - 2), kWhite);
        QCOMPARE(thumbnail.pixel(50, placed.bottom() + 2), kWhite);
        // Made in memory: nothing was written to the temporary folder.
        QVERIFY(TemporaryFiles().isEmpty());
    }

    // No picture from the shell route: the type's icon in the middle, still listed.
    void iconWhenNoPicture_data()
    {
        QTest::addColumn<int>("find");
        QTest::newRow("wav has no picture") << int(m_wav);
        QTest::newRow("psd that is not one") << int(m_notPsd);
        // Headers beyond the decoders' pixel budget: listed with the icon, not decoded.
        QTest::newRow("pcx claiming 268 megapixels") << int(m_hugePcx);
        QTest::newRow("psd claiming 900 megapixels") << int(m_hugePsd);
    }
    void iconWhenNoPicture()
    {
        QFETCH(int, find);
        CVirtualFile* file = m_drive.Find(size_t(find));
        const QImage thumbnail = RenderOnWorker(file, m_drive.FoundBytes(file));
        QVERIFY(!thumbnail.isNull());
        QVERIFY(!file->m_bPreviewable);
        QVERIFY(HasFrame(thumbnail));
        QCOMPARE(thumbnail, ComposeThumbnailFromIcon(TypeIconImage(file->GetType())));
        bool drawn = false;
        for (int y = 29; y < 61 && !drawn; ++y)
            for (int x = 34; x < 66 && !drawn; ++x)
                drawn = thumbnail.pixel(x, y) != kWhite;
        QVERIFY(drawn);
        for (int y = 2; y < 88; ++y)
            for (int x = 2; x < 98; ++x)
                if (!QRect(34, 29, 32, 32).contains(x, y))
                    QCOMPARE(thumbnail.pixel(x, y), kWhite);
        QVERIFY(TemporaryFiles().isEmpty());
    }

    void rejections_data()
    {
        QTest::addColumn<int>("find");
        QTest::newRow("damaged jpeg") << int(m_damaged);
        QTest::newRow("size 0") << int(m_empty);
    }
    void rejections()
    {
        QFETCH(int, find);
        CVirtualFile* file = m_drive.Find(size_t(find));
        QVERIFY(RenderOnWorker(file, m_drive.FoundBytes(file)).isNull());
        QVERIFY(!file->m_bPreviewable);
    }

    // A find with unreadable sectors is listed with a damage mark: its picture when the
    // zeros still decode (a grey band in a JPEG), else its type's icon.
    void damagedFindsAreMarked_data()
    {
        QTest::addColumn<int>("find");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("jpeg with a hole") << int(m_unreadableJpg) << true;
        QTest::newRow("png with a hole") << int(m_unreadablePng) << false;
    }
    void damagedFindsAreMarked()
    {
        QFETCH(int, find);
        QFETCH(bool, decodes);
        CVirtualFile* file = m_drive.Find(size_t(find));
        const QImage thumbnail = RenderOnWorker(file, m_drive.FoundBytes(file));
        QVERIFY(!thumbnail.isNull());
        QCOMPARE(file->UnreadableBytes(), uint64_t(4096));
        QCOMPARE(file->m_bPreviewable, decodes);
        QVERIFY(HasFrame(thumbnail));
        QVERIFY(Near(thumbnail.pixel(95, 4), qRgb(0xD0, 0x20, 0x20)));
        if (!decodes) {
            QImage icon = ComposeThumbnailFromIcon(TypeIconImage(file->GetType()));
            DrawDamageMark(icon);
            QCOMPARE(thumbnail, icon);
        }
        QCOMPARE(QString::fromStdString(file->GetStatusText()), QStringLiteral("Damaged: 4096 bytes unreadable"));
    }

    // Type icons asked for on a worker are never null, even for an unknown type.
    void workerIconsComeFromTheCache()
    {
        const QImage known = std::async(std::launch::async, [] { return TypeIconImage("wav"); }).get();
        const QImage unknown = std::async(std::launch::async, [] { return TypeIconImage("QQQ"); }).get();
        QCOMPARE(known, TypeIconImage("WAV"));
        QCOMPARE(known.size(), QSize(32, 32));
        QCOMPARE(unknown.size(), QSize(32, 32));
        // The icons come from the theme by MIME type: sound, video and picture differ.
        QVERIFY(TypeIconImage("WAV") != TypeIconImage("MP4"));
        QVERIFY(TypeIconImage("WAV") != TypeIconImage("JPG"));
        QVERIFY(TypeIconImage("MP4") != TypeIconImage("JPG"));
    }

    void composition()
    {
        QImage red(10, 10, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QImage thumbnail = ComposeThumbnailFromPicture(red, 10, 10);
        QVERIFY(HasFrame(thumbnail));
        QCOMPARE(thumbnail.pixel(45, 40), qRgb(255, 0, 0));
        QCOMPARE(thumbnail.pixel(54, 49), qRgb(255, 0, 0));
        QCOMPARE(thumbnail.pixel(44, 40), kWhite);
        QCOMPARE(thumbnail.pixel(55, 49), kWhite);
        QCOMPARE(thumbnail.pixel(2, 2), kWhite);

        // A shell picture larger than the area is clipped by the frame, never over it.
        QImage big(120, 120, QImage::Format_RGB32);
        big.fill(Qt::blue);
        QVERIFY(HasFrame(ComposeThumbnailFromShell(big)));
    }

    // A video whose bytes the caller does not hold is read from its device, only as far
    // as the demuxer asks: its frame comes all the same, and no file is written anywhere.
    void videoReadFromTheDevice()
    {
        CVirtualFile* clip = m_drive.Find(m_mp4);
        const CThumbnailResult made = CThumbnailPool::Make(7, *clip, nullptr);
        QVERIFY(!made.bRejected);
        QVERIFY(made.bPreviewable);
        QImage thumbnail;
        QVERIFY(thumbnail.loadFromData(made.thumbnail, "JPEG"));
        QVERIFY(Near(thumbnail.pixel(50, 45), kGreen, 40));
        QVERIFY(TemporaryFiles().isEmpty());
    }

private:
    QTemporaryDir m_media;
    QTemporaryDir m_temp;
    CMemoryDrive m_drive;
    size_t m_jpg = 0, m_png = 0, m_gif = 0, m_bmp = 0, m_tga = 0, m_tif = 0, m_pcx = 0, m_psd = 0;
    size_t m_mp4 = 0, m_wav = 0, m_mov = 0, m_damaged = 0, m_empty = 0, m_notPsd = 0;
    size_t m_hugePcx = 0, m_hugePsd = 0, m_unreadableJpg = 0, m_unreadablePng = 0;
};

QTEST_MAIN(ThumbnailTest)
#include "ThumbnailTest.moc"
