// The pure rules (fit rectangle, decoder codes) and the decoders themselves on pictures
// that ImageMagick writes at test time.
#include <random>

#include <QFile>
#include <QTest>

#include "HostilePictures.h"
#include "MediaTools.h"
#include "display/DecoderType.h"
#include "display/FitRect.h"
#include "display/PictureDecoder.h"
#include "display/PsdDecoder.h"

namespace {

// Red on the left half, blue on the right: wrong channel order or plane order shows.
const QStringList kRedBlue = {"-size", "32x24", "xc:#FF0000", "xc:#0000FF", "+append"};

// Each channel may be off by the tolerance on its own; alpha is not looked at. A limit of 40
// leaves room for JPEG loss and colour conversion, while pure red against pure blue is off by 255
// in two channels and still fails.
bool Near(QRgb pixel, QRgb expected, int tolerance = 40)
{
    return std::abs(qRed(pixel) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

} // namespace

// Qt Test runs each private slot as a test of its own; a slot whose name ends in _data fills the
// table for the slot of the same name, which then runs once per row and reads the row through
// QFETCH. The pictures are either written by ImageMagick into the shared temporary folder or built
// byte by byte, and reach the decoders as plain bytes in memory.
class DecodingTest : public QObject {
    Q_OBJECT

private slots:
    // A failure here stops the whole run, so no later test has to ask whether the folder exists.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The expected list is left, top, right, bottom, with right and bottom one past the picture.
    // 50 x 40 in 100 x 90 is not enlarged: left = (100 - 50) / 2 = 25 and right = 25 + 50 = 75.
    void fitRect_data()
    {
        QTest::addColumn<uint>("w");
        QTest::addColumn<uint>("h");
        QTest::addColumn<uint>("boxW");
        QTest::addColumn<uint>("boxH");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("small picture is centred") << 50u << 40u << 100u << 90u << QList<int>{25, 25, 75, 65};
        QTest::newRow("wide picture") << 200u << 100u << 100u << 90u << QList<int>{0, 20, 100, 70};
        // The height decides: 200 shrinks to 90, so the width becomes 45. The margin (100 - 45) /
        // 2 = 27.5 is rounded down to 27, and right is 27 + 45 = 72.
        QTest::newRow("tall picture") << 100u << 200u << 100u << 90u << QList<int>{27, 0, 72, 90};
        QTest::newRow("as wide as the box") << 100u << 50u << 100u << 90u << QList<int>{0, 20, 100, 70};
        QTest::newRow("same size as the box") << 100u << 90u << 100u << 90u << QList<int>{0, 0, 100, 90};
        // One spare pixel each way halves to 0, so it ends up at the right and at the bottom.
        QTest::newRow("one smaller each way") << 99u << 89u << 100u << 90u << QList<int>{0, 0, 99, 89};
        QTest::newRow("12 megapixel photo") << 4000u << 3000u << 100u << 90u << QList<int>{0, 7, 100, 82};
        // The width 3000 * 90 / 4000 = 67.5 is cut to 67 before centring: left = 33 / 2 = 16,
        // right = 16 + 67 = 83.
        QTest::newRow("portrait photo") << 3000u << 4000u << 100u << 90u << QList<int>{16, 0, 83, 90};
        // The width 1 * 90 / 1000 is cut to 0, so left and right are both 50: such a line yields
        // an empty rectangle, not one widened to a pixel.
        QTest::newRow("a line one pixel wide") << 1u << 1000u << 100u << 90u << QList<int>{50, 0, 50, 90};
        // Zero sizes must not lead to a division by zero; the result is an empty rectangle in the
        // middle of the box.
        QTest::newRow("empty picture") << 0u << 0u << 100u << 90u << QList<int>{50, 45, 50, 45};
        // A near tie between the two limits: full width would need 516 * 3 / 4 = 387 rows and only
        // 386 are there, so the height decides. The width is 386 * 4 / 3 = 514 and the margin is
        // (516 - 514) / 2 = 1.
        QTest::newRow("canvas of the preview") << 640u << 480u << 516u << 386u << QList<int>{1, 0, 515, 386};
    }
    void fitRect()
    {
        QFETCH(uint, w);
        QFETCH(uint, h);
        QFETCH(uint, boxW);
        QFETCH(uint, boxH);
        QFETCH(QList<int>, expected);
        const CFitRect rect = FitRect(w, h, boxW, boxH);
        // The parentheses around the list keep the macro from taking its commas as separators
        // between arguments.
        QCOMPARE((QList<int>{rect.left, rect.top, rect.right, rect.bottom}), expected);
    }

    // The codes are written as plain numbers, so a changed number fails here even when the names
    // in the enum stay the same.
    void decoderType_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("code");
        QTest::newRow("JPG") << "JPG" << 3;
        QTest::newRow("jpg") << "jpg" << 3;
        QTest::newRow("JPEG") << "JPEG" << 3;
        // "wbmp" also ends in "bmp"; a match on the tail that tried "bmp" first would return 1.
        QTest::newRow("wbmp before bmp") << "wbmp" << 9;
        QTest::newRow("bmp") << "bmp" << 1;
        QTest::newRow("GIF") << "GIF" << 2;
        QTest::newRow("PNG") << "PNG" << 4;
        QTest::newRow("ICO") << "ICO" << 5;
        QTest::newRow("TIF") << "TIF" << 6;
        QTest::newRow("tiff") << "tiff" << 6;
        QTest::newRow("TGA") << "TGA" << 7;
        QTest::newRow("PCX") << "PCX" << 8;
        QTest::newRow("emf") << "emf" << 10;
        QTest::newRow("CR2") << "CR2" << 19;
        QTest::newRow("NEF") << "NEF" << 19;
        QTest::newRow("RAF") << "RAF" << 19;
        QTest::newRow("PEF") << "PEF" << 19;
        QTest::newRow("ORF") << "ORF" << 19;
        QTest::newRow("dng") << "dng" << 19;
        // PSD has no code for DecodePicture; the PSD tests below call DecodePsdComposite directly.
        QTest::newRow("psd goes the shell route") << "psd" << 0;
        QTest::newRow("avi") << "avi" << 0;
        QTest::newRow("mp3") << "mp3" << 0;
        QTest::newRow("MP4") << "MP4" << 0;
        QTest::newRow("TXT") << "TXT" << 512;
        QTest::newRow("single letter c") << "c" << 512;
        QTest::newRow("zip") << "zip" << 513;
        QTest::newRow("rar") << "RAR" << 514;
        QTest::newRow("only the tail counts") << "xjpg" << 3;
        QTest::newRow("empty") << "" << 0;
    }
    void decoderType()
    {
        QFETCH(QString, extension);
        QFETCH(int, code);
        QCOMPARE(DecoderTypeForExtension(extension.toStdString()), code);
    }
    // A find's kind picks the decoder its extension text would pick.
    void decoderTypeOfEveryKind()
    {
        // Walking the table itself means that a type added to it is checked without a new row
        // here.
        for (const FileTypeInfo& type : FileTypeTable())
            QCOMPARE(DecoderTypeForFind(type.code), DecoderTypeForExtension(type.extension));
        // FT_NONE stands for no known type, so it is checked apart from the loop and must give no
        // decoder.
        QCOMPARE(DecoderTypeForFind(FT_NONE), int(DECODER_NONE));
    }

    // The file name's extension tells ImageMagick which format to write, and the options pick the
    // variant. The expected depth follows how the file stores its pixels, not the decoded image:
    // the same two colours count as 24 bits in a true-colour BMP, 8 in a colour-mapped TGA and 1
    // in a GIF.
    void decodesEveryFormat_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("bitsPerPixel");
        QTest::newRow("jpg") << "a.jpg" << QStringList{"-quality", "95"} << int(DECODER_JPEG) << 24;
        QTest::newRow("png") << "a.png" << QStringList{"-define", "png:color-type=2"} << int(DECODER_PNG) << 24;
        QTest::newRow("png palette") << "p.png" << QStringList{"-type", "Palette"} << int(DECODER_PNG) << 4;
        QTest::newRow("gif") << "a.gif" << QStringList{} << int(DECODER_GIF) << 1;
        QTest::newRow("bmp") << "a.bmp" << QStringList{"-type", "TrueColor"} << int(DECODER_BMP) << 24;
        QTest::newRow("tga without the 2.0 footer") << "a.tga" << QStringList{} << int(DECODER_TGA) << 24;
        QTest::newRow("tga run-length") << "r.tga" << QStringList{"-compress", "RLE"} << int(DECODER_TGA) << 24;
        QTest::newRow("tga colour-mapped") << "p.tga" << QStringList{"-type", "Palette"} << int(DECODER_TGA) << 8;
        QTest::newRow("tif") << "a.tif" << QStringList{"-type", "TrueColor"} << int(DECODER_TIFF) << 24;
        QTest::newRow("pcx 24-bit") << "rgb.pcx" << QStringList{"-type", "TrueColor"} << int(DECODER_PCX) << 24;
        QTest::newRow("pcx 256 colours") << "pal.pcx" << QStringList{"-type", "Palette", "-colors", "20"}
                                         << int(DECODER_PCX) << 8;
    }
    void decodesEveryFormat()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, options);
        QFETCH(int, code);
        QFETCH(int, bitsPerPixel);
        // The options come after the picture because convert works through its arguments in order:
        // the two halves must be made and joined before they are converted.
        const QByteArray bytes = MakeWithConvert(m_dir, file, QStringList(kRedBlue) << options);
        // Without this check a missing or failing tool would look like a decoder that rejects its
        // input.
        QVERIFY2(!bytes.isEmpty(), "convert failed");
        const CDecodedPicture picture =
            DecodePicture(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), code);
        QVERIFY(picture.IsValid());
        // Two halves of 32 x 24 side by side make 64 x 24. Without a fit box the image has the
        // same size as the source.
        QCOMPARE(picture.image.size(), QSize(64, 24));
        QCOMPARE(picture.sourceSize, QSize(64, 24));
        QCOMPARE(picture.bitsPerPixel, bitsPerPixel);
        // Columns 8 and 56 each lie about 24 pixels from the seam at column 32, where lossy
        // compression may mix the colours.
        QVERIFY(Near(picture.image.pixel(8, 12), qRgb(255, 0, 0)));
        QVERIFY(Near(picture.image.pixel(56, 12), qRgb(0, 0, 255)));

        // Reduced to a fit box: the same picture at the fitted size, the right way round.
        const CDecodedPicture reduced =
            DecodePicture(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), code, QSize(32, 32));
        QVERIFY(reduced.IsValid());
        // 64 x 24 in a 32 x 32 box is limited by the width: half size, 32 x 12. The source size
        // and the depth must still describe the file, not the reduced image.
        QCOMPARE(reduced.image.size(), QSize(32, 12));
        QCOMPARE(reduced.sourceSize, QSize(64, 24));
        QCOMPARE(reduced.bitsPerPixel, bitsPerPixel);
        // First, middle and last row, close to the left and right edges: a row left unfilled or a
        // mirrored line shows up here.
        for (int y : {0, 6, 11}) {
            QVERIFY2(Near(reduced.image.pixel(2, y), qRgb(255, 0, 0)), qPrintable(QString::number(y)));
            QVERIFY2(Near(reduced.image.pixel(29, y), qRgb(0, 0, 255)), qPrintable(QString::number(y)));
        }
    }

    // A run of length 0 (the byte 0xC0 and its value) stands for no byte at all: the
    // line goes on with the next byte, as the length walker counts it.
    void pcxRunOfZeroGivesNothing()
    {
        // The PCX header takes 128 bytes, and the run-length data starts right behind it. Fields
        // left at zero include xMin, yMin and yMax.
        QByteArray pcx(128, '\0');
        pcx[0] = 0x0A;
        pcx[1] = 5;
        pcx[2] = 1;
        pcx[3] = 1;
        // The limits are inclusive: xMax 15 with xMin 0 gives 16 columns, and yMax 0 gives one
        // line.
        pcx[8] = 15;     // 16 x 1
        pcx[65] = 1;
        pcx[66] = 2;
        // The length is passed because the data ends in a zero byte, which would otherwise end the
        // string. 0xC0 0x55 adds nothing, 0xC1 0xFF adds one 0xFF and 0x00 adds itself: the two
        // bytes of the line. Were the empty run to add its 0x55, the first eight pixels would
        // alternate.
        pcx.append(QByteArray("\xC0\x55\xC1\xFF\x00", 5));
        const CDecodedPicture picture =
            DecodePicture(reinterpret_cast<const uint8_t*>(pcx.constData()), size_t(pcx.size()), DECODER_PCX);
        QVERIFY(picture.IsValid());
        // In one-bit data a set bit is white and a clear bit is black, the first pixel being the
        // highest bit.
        for (int x = 0; x < 8; ++x)
            QCOMPARE(picture.image.pixel(x, 0), qRgb(255, 255, 255));
        for (int x = 8; x < 16; ++x)
            QCOMPARE(picture.image.pixel(x, 0), qRgb(0, 0, 0));
    }

    // Headers that claim more than the pixel budget: not decoded, marked over budget (the
    // thumbnail then shows the type's icon); one pixel fewer than the budget is decoded.
    void headersBeyondTheBudget_data()
    {
        // A code of -1 sends the row to DecodePsdComposite. The 10000-wide rows narrow down the
        // limit: 100,000,000 pixels must decode, and one line more, 100,010,000, must not.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::addColumn<QSize>("claimed");
        QTest::addColumn<bool>("overBudget");
        QTest::newRow("pcx 16384 x 16384") << MonochromePcx(16384) << int(DECODER_PCX) << QSize(16384, 16384) << true;
        QTest::newRow("tga 16384 x 16384") << GrayRunLengthTga(16384, 16384) << int(DECODER_TGA)
                                           << QSize(16384, 16384) << true;
        QTest::newRow("tga 10000 x 10001") << GrayRunLengthTga(10000, 10001) << int(DECODER_TGA)
                                           << QSize(10000, 10001) << true;
        QTest::newRow("tga 10000 x 10000") << GrayRunLengthTga(10000, 10000) << int(DECODER_TGA)
                                           << QSize(10000, 10000) << false;
        QTest::newRow("psd 30000 x 30000") << PackBitsPsd(30000, 30000, true) << -1 << QSize(30000, 30000) << true;
        QTest::newRow("png 20000 x 20000") << MonochromePng(20000, 20000, true) << int(DECODER_PNG)
                                           << QSize(20000, 20000) << true;
    }
    void headersBeyondTheBudget()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        QFETCH(QSize, claimed);
        QFETCH(bool, overBudget);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        // An empty QSize means no fit box. Both ways must give the same verdict, since the budget
        // is held against the size the header claims and not against the small image asked for.
        for (const QSize fitBox : {QSize(100, 90), QSize()}) {
            const CDecodedPicture picture = code < 0 ? DecodePsdComposite(data, size_t(bytes.size()), fitBox)
                                                     : DecodePicture(data, size_t(bytes.size()), code, fitBox);
            QCOMPARE(picture.bOverBudget, overBudget);
            QCOMPARE(picture.IsValid(), !overBudget);
            // The claimed size is reported even for a refused picture, so a caller can still show
            // its dimensions.
            QCOMPARE(picture.sourceSize, claimed);
        }
    }

    // A reduced decode averages what it leaves out: a fine black and white pattern
    // becomes gray, not black or white as every other sample would make it.
    void reductionAveragesWhatItLeavesOut()
    {
        // An uncompressed 8-bit grayscale TGA of 400 x 400 single-pixel checks.
        QByteArray tga(18, '\0');
        tga[2] = 3;
        // Width and height are 16-bit values with the low byte first: 400 is 0x0190, stored as
        // 0x90 0x01.
        tga[12] = char(400 & 0xFF);
        tga[13] = char(400 >> 8);
        tga[14] = char(400 & 0xFF);
        tga[15] = char(400 >> 8);
        tga[16] = 8;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                tga.append(char((x + y) % 2 ? 0xFF : 0x00));
        const CDecodedPicture picture = DecodePicture(reinterpret_cast<const uint8_t*>(tga.constData()),
                                                      size_t(tga.size()), DECODER_TGA, QSize(100, 90));
        QVERIFY(picture.IsValid());
        // The height limits a square picture in a 100 x 90 box, hence 90 x 90.
        QCOMPARE(picture.image.size(), QSize(90, 90));
        // One result pixel covers 400 / 90 = 4.4 source pixels each way, so black and white need
        // not balance exactly. A block of 5 x 5 holds 13 of one and 12 of the other: 255 * 13 / 25
        // is about 133, well within 16 of 128. Picking single samples would give 0 or 255.
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 90; ++x)
                QVERIFY2(std::abs(qGray(picture.image.pixel(x, y)) - 128) <= 16,
                         qPrintable(QStringLiteral("%1 at %2,%3").arg(qGray(picture.image.pixel(x, y))).arg(x).arg(y)));
    }

    // Two-colour PCX as old scanners wrote it (1 bit, 1 plane), made by hand since
    // ImageMagick always writes 8-bit planes: 16 x 2, left half white, right half black.
    void pcxMonochrome()
    {
        QByteArray pcx(128, '\0');
        pcx[0] = 0x0A;   // manufacturer
        pcx[1] = 5;      // version
        pcx[2] = 1;      // run-length encoding
        pcx[3] = 1;      // bits per pixel
        pcx[8] = 15;     // xMax
        pcx[10] = 1;     // yMax
        pcx[65] = 1;     // planes
        // One line of 16 pixels at 1 bit in 1 plane takes 2 bytes; the runs below must fill
        // exactly that for both lines.
        pcx[66] = 2;     // bytes per line
        // Each line: 0xFF needs a run of one (0xC1 0xFF), 0x00 stands for itself.
        pcx.append(QByteArray("\xC1\xFF\x00\xC1\xFF\x00", 6));
        const CDecodedPicture picture =
            DecodePicture(reinterpret_cast<const uint8_t*>(pcx.constData()), size_t(pcx.size()), DECODER_PCX);
        QVERIFY(picture.IsValid());
        QCOMPARE(picture.image.size(), QSize(16, 2));
        // The depth is bits per pixel times planes, here 1 * 1.
        QCOMPARE(picture.bitsPerPixel, 1);
        // The four samples take in both lines and both sides of the edge between columns 7 and 8,
        // where one data byte gives way to the next.
        QCOMPARE(picture.image.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(picture.image.pixel(7, 1), qRgb(255, 255, 255));
        QCOMPARE(picture.image.pixel(8, 0), qRgb(0, 0, 0));
        QCOMPARE(picture.image.pixel(15, 1), qRgb(0, 0, 0));
        // One byte short of the last line: nothing.
        pcx.chop(1);
        // With the closing 0x00 gone the data yields three of the four bytes needed, and the
        // decoder must not fill up the rest by itself.
        QVERIFY(!DecodePicture(reinterpret_cast<const uint8_t*>(pcx.constData()), size_t(pcx.size()), DECODER_PCX)
                     .IsValid());
    }

    // A fit box asks for a reduced decode; the source size stays the picture's own.
    void jpegScaledDecode()
    {
        const QByteArray bytes = MakeWithConvert(m_dir, "big.jpg", {"-size", "4000x3000", "gradient:red-blue"});
        QVERIFY(!bytes.isEmpty());
        const CDecodedPicture picture = DecodePicture(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                      size_t(bytes.size()), DECODER_JPEG, QSize(100, 90));
        QVERIFY(picture.IsValid());
        QCOMPARE(picture.sourceSize, QSize(4000, 3000));
        // The width shrinks by 40 and the height would need only 33.3, so the width decides: 3000
        // / 40 = 75 rows.
        QCOMPARE(picture.image.size(), QSize(100, 75));
    }

    // A camera's portrait photo is stored on its side with an EXIF turn: the thumbnail
    // and the preview show it upright, reduced decode or not.
    void exifTurnedPhotoIsUpright()
    {
        const QByteArray stored = MakeWithConvert(m_dir, "turned.jpg", {"-size", "1600x800", "gradient:red-blue"});
        // The # makes exiftool take 6 as the raw tag value, a quarter turn clockwise for display.
        // With -overwrite_original it changes the file in place and keeps no backup copy.
        QVERIFY(RunTool("exiftool", {"-q", "-overwrite_original", "-Orientation#=6", m_dir.filePath("turned.jpg")}));
        QFile file(m_dir.filePath("turned.jpg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Proves that the tag reached the file; otherwise a size failure below could not be told
        // from a tool that did nothing.
        QVERIFY(bytes != stored);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        const CDecodedPicture full = DecodePicture(data, size_t(bytes.size()), DECODER_JPEG);
        QCOMPARE(full.image.size(), QSize(800, 1600));
        const CDecodedPicture reduced = DecodePicture(data, size_t(bytes.size()), DECODER_JPEG, QSize(100, 90));
        // The source size is the upright one too, not the 1600 x 800 that is stored.
        QCOMPARE(reduced.sourceSize, QSize(800, 1600));
        // The box must be applied to the upright picture: 800 x 1600 at 90 rows is 45 wide.
        // Fitting the stored 1600 x 800 first gives 100 x 50, which would stand 100 high after the
        // turn and leave the box.
        QCOMPARE(reduced.image.size(), QSize(45, 90));
    }

    // Bytes that are damaged where the decoder must notice: no picture at all.
    void damagedBytesDoNotDecode_data()
    {
        // The damage column names the branch of the test that spoils the bytes. Rows with "none"
        // keep the file whole: there the code alone must lead to no picture.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("damage");
        QTest::newRow("jpeg with a bad frame header") << "d.jpg" << int(DECODER_JPEG) << "sof";
        QTest::newRow("jpeg cut after its header") << "d2.jpg" << int(DECODER_JPEG) << "cut-header";
        QTest::newRow("png cut in half") << "d.png" << int(DECODER_PNG) << "half";
        QTest::newRow("gif cut after its header") << "d.gif" << int(DECODER_GIF) << "cut-header";
        QTest::newRow("pcx cut in half") << "d.pcx" << int(DECODER_PCX) << "half";
        QTest::newRow("tga cut in half") << "d.tga" << int(DECODER_TGA) << "half";
        QTest::newRow("tga claiming 65535 x 65535") << "h.tga" << int(DECODER_TGA) << "tga-huge";
        QTest::newRow("pcx claiming 65536 x 65536") << "h.pcx" << int(DECODER_PCX) << "pcx-huge";
        QTest::newRow("jpeg bytes read as camera RAW") << "raw.jpg" << int(DECODER_RAW) << "none";
        QTest::newRow("no decoder for WMF here") << "w.png" << int(DECODER_WMF) << "none";
        QTest::newRow("text is never decoded") << "t.png" << int(DECODER_TEXT) << "none";
    }
    void damagedBytesDoNotDecode()
    {
        QFETCH(QString, file);
        QFETCH(int, code);
        QFETCH(QString, damage);
        QByteArray bytes = MakeWithConvert(m_dir, file, {"-size", "200x150", "plasma:fractal", "-type", "TrueColor"});
        QVERIFY(!bytes.isEmpty());
        if (damage == "sof") {
            // 0xFF 0xC0 starts the baseline frame header. Two bytes of marker and two of length
            // come first, so the sample precision sits at offset 4. The marker cannot be at offset
            // 0, where a JPEG has its start marker.
            const int sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
            QVERIFY(sof > 0);
            bytes[sof + 4] = char(3);   // sample precision 3 bits: no decoder takes it
        } else if (damage == "half") {
            bytes.truncate(bytes.size() / 2);
        } else if (damage == "tga-huge") {
            // Bytes 12 to 15 hold the width and the height, two bytes each; all ones make both
            // 65535.
            bytes.replace(12, 4, QByteArray(4, '\xFF'));
        } else if (damage == "pcx-huge") {
            // Bytes 4 to 11 are xMin, yMin, xMax and yMax. From 0 to 65535 inclusive is 65536, one
            // more than 16 bits can hold, so a size kept in 16 bits would wrap to 0.
            bytes.replace(4, 8, QByteArray("\0\0\0\0\xFF\xFF\xFF\xFF", 8));
            // The bytes per line are raised to 0x8000 = 32768 along with the width, so the row
            // length does not contradict it.
            bytes.replace(66, 2, QByteArray("\0\x80", 2));
        } else if (damage == "cut-header") {
            // 40 bytes still carry the signature and the first header fields, but end before any
            // pixel data.
            bytes.truncate(40);
        }
        const CDecodedPicture picture =
            DecodePicture(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), code);
        QVERIFY(!picture.IsValid());
    }

    // The rows cover the ways a PSD can store its merged picture: packed or raw, 8 or 16 bits, and
    // several colour modes. Left and right are the colours expected in the two halves after
    // conversion to RGB.
    void psdComposite_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QRgb>("left");
        QTest::addColumn<QRgb>("right");
        QTest::newRow("rgb packbits") << QStringList{"-depth", "8"} << qRgb(255, 0, 0) << qRgb(0, 0, 255);
        QTest::newRow("rgb raw") << QStringList{"-depth", "8", "-compress", "none"} << qRgb(255, 0, 0)
                                 << qRgb(0, 0, 255);
        QTest::newRow("rgb 16 bits") << QStringList{"-depth", "16"} << qRgb(255, 0, 0) << qRgb(0, 0, 255);
        // Gray takes its brightness from the weights for red and blue: 0.2126 * 255 is about 54
        // and 0.0722 * 255 about 18.
        QTest::newRow("grayscale") << QStringList{"-colorspace", "Gray", "-depth", "8"} << qRgb(54, 54, 54)
                                   << qRgb(18, 18, 18);
        QTest::newRow("cmyk") << QStringList{"-colorspace", "CMYK", "-depth", "8"} << qRgb(255, 0, 0)
                              << qRgb(0, 0, 255);
        QTest::newRow("indexed") << QStringList{"-type", "Palette", "-depth", "8"} << qRgb(255, 0, 0)
                                 << qRgb(0, 0, 255);
    }
    void psdComposite()
    {
        QFETCH(QStringList, options);
        QFETCH(QRgb, left);
        QFETCH(QRgb, right);
        const QByteArray bytes = MakeWithConvert(m_dir, "a.psd", QStringList(kRedBlue) << options);
        QVERIFY(!bytes.isEmpty());
        const QImage image =
            DecodePsdComposite(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())).image;
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(64, 24));
        // The message prints the pixel in hex, so a failure shows at once which channel is off.
        QVERIFY2(Near(image.pixel(8, 12), left), qPrintable(QString::number(image.pixel(8, 12), 16)));
        QVERIFY2(Near(image.pixel(56, 12), right), qPrintable(QString::number(image.pixel(56, 12), 16)));

        // Drawn plane by plane at a reduced size: the same colours in the same places.
        const QImage reduced =
            DecodePsdComposite(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), QSize(32, 32))
                .image;
        // 64 x 24 halves to 32 x 12, as in the test of the other formats.
        QCOMPARE(reduced.size(), QSize(32, 12));
        QVERIFY2(Near(reduced.pixel(3, 6), left), qPrintable(QString::number(reduced.pixel(3, 6), 16)));
        QVERIFY2(Near(reduced.pixel(28, 6), right), qPrintable(QString::number(reduced.pixel(28, 6), 16)));

        // Cut short: no picture rather than a half-drawn one.
        QVERIFY(!DecodePsdComposite(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()) - 40)
                     .IsValid());
    }

    // Our own parsers meet random damage in every header field and in the data: no
    // crash, no read outside the bytes (run under AddressSanitizer in CI builds).
    void damagedFilesNeverCrash_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("code");
        QTest::newRow("pcx") << "m.pcx" << QStringList{} << int(DECODER_PCX);
        QTest::newRow("pcx palette") << "mp.pcx" << QStringList{"-type", "Palette"} << int(DECODER_PCX);
        QTest::newRow("tga") << "m.tga" << QStringList{} << int(DECODER_TGA);
        QTest::newRow("tga run-length") << "mr.tga" << QStringList{"-compress", "RLE"} << int(DECODER_TGA);
        QTest::newRow("tga colour-mapped") << "mp.tga" << QStringList{"-type", "Palette"} << int(DECODER_TGA);
        QTest::newRow("psd") << "m.psd" << QStringList{"-depth", "8"} << -1;
        QTest::newRow("psd indexed") << "mp.psd" << QStringList{"-type", "Palette", "-depth", "8"} << -1;
    }
    void damagedFilesNeverCrash()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, options);
        QFETCH(int, code);
        const QByteArray original = MakeWithConvert(m_dir, file, QStringList(kRedBlue) << options);
        QVERIFY(!original.isEmpty());
        // The fixed seed gives the same damage on each run, so a failing round can be repeated.
        std::mt19937 random(12345);
        // The round number picks the variant: two of three damage only the front, one of five is
        // also cut, and every odd one asks for a fit box from DecodePicture. As 2, 3 and 5 share
        // no factor, the combinations repeat every 30 rounds, 20 times in all.
        for (int round = 0; round < 600; ++round) {
            QByteArray bytes = original;
            const int changes = 1 + int(random() % 4);
            for (int i = 0; i < changes; ++i) {
                // Mostly the header, where sizes and counts live; sometimes anywhere.
                const qsizetype span = (round % 3) ? std::min<qsizetype>(bytes.size(), 140) : bytes.size();
                // The span never exceeds the file, so the index is in range. 140 bytes take in the
                // whole 128-byte PCX header, or the 18-byte TGA header and the start of its data.
                bytes[qsizetype(random() % span)] = char(random());
            }
            // The cut comes after the changes: it can leave 0 bytes, and the span would then be a
            // division by zero. An empty input is thus one of the possible cases.
            if (round % 5 == 0)
                bytes.truncate(qsizetype(random() % bytes.size()));
            // The pointer is taken only now, because writing to the array or cutting it may move
            // its data.
            const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
            // Damaged bytes may still decode or may be refused; both are fine, so the result is
            // dropped.
            if (code < 0)
                (void)DecodePsdComposite(data, size_t(bytes.size()));
            else
                (void)DecodePicture(data, size_t(bytes.size()), code, round % 2 ? QSize(100, 90) : QSize());
        }
    }

private:
    // Shared by the tests that write pictures; the folder and its files are removed when the test
    // object goes.
    QTemporaryDir m_dir;
};

// QImage works without a screen, so a core application is enough. The moc file must be included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(DecodingTest)
#include "DecodingTest.moc"
