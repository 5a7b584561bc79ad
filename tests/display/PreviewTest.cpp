// The Preview command: its rules, the photo preview over a find's bytes, and the
// multimedia preview playing a temporary copy with the platform's player.
#include <functional>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "DisplayTestSupport.h"
#include "app/Translate.h"
#include "display/DecoderType.h"
#include "display/MultiMediaPreviewDlg.h"
#include "display/PhotoPreviewDlg.h"
#include "display/Preview.h"
#include "engine/Localization.h"

// Lets the rules table carry a PreviewKind column and QFETCH read it back through Qt's meta-type
// system.
Q_DECLARE_METATYPE(PreviewKind)

namespace {

// The folder is looked up on each call, so it follows the TMPDIR that initTestCase sets. Hidden
// files are included, so a leftover with a leading dot would be listed too if it fits the pattern.
QStringList TempFilesNamed(const QString& pattern)
{
    return QDir(QDir::tempPath()).entryList({pattern}, QDir::Files | QDir::Hidden);
}

// Runs check() once the modal dialog of type T is up, then closes it. While the watcher
// lives it polls; a dialog that never comes up leaves Seen() false, and a dialog that
// does not close is closed after 20 seconds so that the test cannot hang.
template <typename T>
class CModalWatcher {
public:
    // Create the watcher before the command that opens the dialog. The command blocks in the
    // dialog's own event loop, and from there only timers that are already running can reach the
    // dialog.
    explicit CModalWatcher(std::function<void(T*)> check) : m_check(std::move(check))
    {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
                // Polling stops before check() runs, because check() may wait in an event loop of
                // its own; a further tick there would call it a second time for the same dialog.
                m_poll.stop();
                m_bSeen = true;
                m_check(dialog);
                dialog->reject();
            }
        });
        m_poll.start();
        m_deadline.setSingleShot(true);
        // This closes whatever modal widget is up, of type T or not. The time counts from
        // construction, so the 10-second waits used inside check() in these tests end before it
        // when the dialog opens promptly.
        QObject::connect(&m_deadline, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        m_deadline.start(20000);
    }
    bool Seen() const { return m_bSeen; }

private:
    std::function<void(T*)> m_check;
    QTimer m_poll;
    QTimer m_deadline;
    bool m_bSeen = false;
};

} // namespace

// The tests share one drive, filled once in initTestCase. Flags that a test sets on a find or on
// the LostFiles folder stay set for the tests after it, so a test sets the flags it depends on
// itself.
class PreviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_media.isValid() && m_temp.isValid());
        // Temporary files of this process and of the tools it starts now go to m_temp. The made
        // media lies in m_media, a folder created earlier and elsewhere, so m_temp can be checked
        // for being empty while a preview is open.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        m_jpegBytes = MakeWithConvert(m_media, "photo.jpg", {"-size", "640x480", "plasma:fractal", "-quality", "90"});
        QVERIFY(!m_jpegBytes.isEmpty());
        m_jpg = m_drive.Add(m_jpegBytes, "JPG");
        m_mp4 = m_drive.Add(MakeWithFfmpeg(m_media, "clip.mp4",
                                           {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                                            "sine=frequency=440:duration=3", "-t", "3", "-pix_fmt", "yuv420p",
                                            "-c:v", "libx264", "-c:a", "aac"}),
                            "MP4");
        m_wav = m_drive.Add(MakeWithFfmpeg(m_media, "tone.wav", {"-f", "lavfi", "-i", "sine=duration=2"}), "WAV");
        // 64 KB of one repeated byte under the MP4 type: the type alone gets it a multimedia
        // preview, and the player then fails on the content.
        m_junk = m_drive.Add(QByteArray(64 * 1024, '\x5A'), "MP4");
        QByteArray damaged = m_jpegBytes;
        // Changes the sample precision in the baseline frame header. After the two marker bytes
        // come two length bytes, so the precision is at offset 4; it becomes 3 bits instead of the
        // usual 8.
        damaged[damaged.indexOf(QByteArray("\xFF\xC0", 2)) + 4] = char(3);
        m_damaged = m_drive.Add(damaged, "JPG");
        QVERIFY(m_drive.Open());
    }

    // Photo rows need the previewable flag, while media rows give MultiMedia with or without it.
    // Both kinds need a driver and exactly one selected entry. The type text is turned into a type
    // code in rules(), so the lower-case row also pins down that this lookup heeds case.
    void rules_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("previewable");
        QTest::addColumn<bool>("withDriver");
        QTest::addColumn<int>("selected");
        QTest::addColumn<PreviewKind>("expected");
        QTest::newRow("jpg") << "JPG" << true << true << 1 << PreviewKind::Photo;
        QTest::newRow("two selected") << "JPG" << true << true << 2 << PreviewKind::None;
        QTest::newRow("nothing selected") << "JPG" << true << true << 0 << PreviewKind::None;
        QTest::newRow("jpg that did not decode") << "JPG" << false << true << 1 << PreviewKind::None;
        QTest::newRow("camera raw") << "CR2" << true << true << 1 << PreviewKind::Photo;
        QTest::newRow("pcx") << "PCX" << true << true << 1 << PreviewKind::Photo;
        QTest::newRow("mp4 without a thumbnail") << "MP4" << false << true << 1 << PreviewKind::MultiMedia;
        QTest::newRow("wav") << "WAV" << false << true << 1 << PreviewKind::MultiMedia;
        QTest::newRow("mid") << "MID" << false << true << 1 << PreviewKind::MultiMedia;
        QTest::newRow("mp3") << "MP3" << false << true << 1 << PreviewKind::MultiMedia;
        QTest::newRow("3g2") << "3G2" << true << true << 1 << PreviewKind::MultiMedia;
        QTest::newRow("mp4 in lower case is not media") << "mp4" << true << true << 1 << PreviewKind::None;
        // Being previewable is not enough for a photo preview: the type has to be one the preview
        // accepts as well.
        QTest::newRow("psd with a shell thumbnail") << "PSD" << true << true << 1 << PreviewKind::None;
        QTest::newRow("jpg without a driver") << "JPG" << true << false << 1 << PreviewKind::None;
        QTest::newRow("mp4 without a driver") << "MP4" << false << false << 1 << PreviewKind::None;
    }
    void rules()
    {
        QFETCH(QString, type);
        QFETCH(bool, previewable);
        QFETCH(bool, withDriver);
        QFETCH(int, selected);
        QFETCH(PreviewKind, expected);
        // The second entry keeps its default values; it is there to bring the selection to two.
        CVirtualFile find, other;
        find.m_nTypeCode = FileTypeForExtension(type.toStdString());
        find.m_bPreviewable = previewable;
        find.m_pDriver = withDriver ? &m_drive.Driver() : nullptr;
        QList<CDirEntry*> selection;
        if (selected >= 1)
            selection << &find;
        if (selected >= 2)
            selection << &other;
        QCOMPARE(ChoosePreview(selection), expected);
    }

    void directoriesAreNotPreviewed()
    {
        CDirEntry* lost = m_drive.Driver().m_pLostFiles;
        // Set so that a missing flag cannot be the reason for the refusal; the flag would
        // otherwise hide whether directories are turned away.
        lost->m_bPreviewable = true;
        QCOMPARE(ChoosePreview({lost}), PreviewKind::None);
    }

    void photoPreviewTexts()
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(m_jpegBytes.constData());
        CPhotoPreviewDlg dialog(bytes, size_t(m_jpegBytes.size()), DECODER_JPEG);
        QVERIFY(dialog.IsValid());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Photo Preview"));
        // Whole kilobytes, rounded down: 130000 bytes would read 126 KB.
        QCOMPARE(dialog.SizeText(), QStringLiteral("Size: %1 KB").arg(m_jpegBytes.size() / 1024));
        // Width, height and bits per pixel; the three 8-bit colour channels of the JPEG give 24.
        QCOMPARE(dialog.DimensionsText(), QStringLiteral("640x480x24"));
    }

    void photoPreviewFromTheFind()
    {
        CVirtualFile* find = m_drive.Find(m_jpg);
        // Without this flag the choice for a JPG is None, and PreviewFind would open nothing.
        find->m_bPreviewable = true;
        QString dimensions;
        // The text is copied out while the dialog is up, since the command returns after the
        // dialog has closed.
        CModalWatcher<CPhotoPreviewDlg> watcher([&](CPhotoPreviewDlg* dialog) { dimensions = dialog->DimensionsText(); });
        QCOMPARE(PreviewFind({find}), PreviewKind::Photo);
        QVERIFY(watcher.Seen());
        QCOMPARE(dimensions, QStringLiteral("640x480x24"));
        // No wait cursor may be left behind once the command is over.
        QVERIFY(!QApplication::overrideCursor());
    }

    void damagedPictureDoesNotOpen()
    {
        // The same damage as in initTestCase, made here on a separate copy so that the dialog can
        // be tested on plain bytes without the drive.
        const QByteArray damaged = QByteArray(m_jpegBytes).replace(m_jpegBytes.indexOf("\xFF\xC0") + 4, 1, "\x03");
        CPhotoPreviewDlg dialog(reinterpret_cast<const uint8_t*>(damaged.constData()), size_t(damaged.size()),
                                DECODER_JPEG);
        QVERIFY(!dialog.IsValid());
        // An invalid dialog has to refuse both ways of opening: exec() returns at once instead of
        // blocking, and show() leaves it hidden.
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        dialog.show();
        QVERIFY(!dialog.isVisible());

        // Through the command: returns at once, nothing stays open.
        CVirtualFile* find = m_drive.Find(m_damaged);
        find->m_bPreviewable = true;
        CModalWatcher<CPhotoPreviewDlg> watcher([](CPhotoPreviewDlg*) {});
        // The result is still Photo although no dialog appears: it names the kind that was chosen,
        // not whether a window opened.
        QCOMPARE(PreviewFind({find}), PreviewKind::Photo);
        QVERIFY(!watcher.Seen());
    }

    // A picture smaller than the canvas is drawn at its own size in the middle, on the
    // canvas colour; a resize places it again.
    void smallPictureCentred()
    {
        // One flat colour in a lossless format, so that the pixels grabbed below can be compared
        // exactly.
        const QByteArray bytes = MakeWithConvert(m_media, "small.png", {"-size", "100x50", "xc:#00C000"});
        CPhotoPreviewDlg dialog(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                                DECODER_PNG);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        CPreviewCanvas* canvas = dialog.Canvas();
        const QRect placed = canvas->PictureRect();
        QCOMPARE(placed.size(), QSize(100, 50));
        QCOMPARE(placed.center(), canvas->rect().center());
        const QImage shot = canvas->grab().toImage();
        QCOMPARE(shot.pixel(placed.center()), qRgb(0, 0xC0, 0));
        // Three pixels left of the picture the canvas colour must show, which proves that the
        // picture was not stretched to fill the canvas.
        QCOMPARE(shot.pixel(placed.left() - 3, placed.center().y()), qRgb(0xA4, 0xA3, 0xA5));
        QCOMPARE(shot.pixel(5, 5), qRgb(0xA4, 0xA3, 0xA5));

        dialog.resize(dialog.width() + 200, dialog.height() + 100);
        // The new layout may arrive later through the event loop, so the comparison is retried
        // until it holds or times out.
        QTRY_COMPARE(canvas->PictureRect().center(), canvas->rect().center());
        QCOMPARE(canvas->PictureRect().size(), QSize(100, 50));
    }

    void photoPreviewIsTranslatedAfterItsTexts()
    {
        QVERIFY(UseLanguageFile(m_media, {"IDD150_1023=Groesse unbekannt", "IDD150_1=Schliessen",
                                          "IDD150_65535=Bildeigenschaften"}));
        // The language file matters while the dialog is built. It is switched back before the
        // first comparison, because a failing QCOMPARE leaves the function at once and would carry
        // the German texts into later tests.
        const auto* bytes = reinterpret_cast<const uint8_t*>(m_jpegBytes.constData());
        CPhotoPreviewDlg dialog(bytes, size_t(m_jpegBytes.size()), DECODER_JPEG);
        QVERIFY(UseLanguageFile(m_media, {}));
        // The key replaces the size text that was set before the translation.
        QCOMPARE(dialog.SizeText(), QStringLiteral("Groesse unbekannt"));
        // No key was given for this control, so its text survives the translation.
        QCOMPARE(dialog.DimensionsText(), QStringLiteral("640x480x24"));
        QVERIFY(dialog.findChild<QPushButton*>());
        QCOMPARE(dialog.findChild<QPushButton*>()->text(), QStringLiteral("Schliessen"));
        QCOMPARE(dialog.findChild<QGroupBox*>()->title(), QStringLiteral("Bildeigenschaften"));
    }

    // Plays a copy held in memory: while the dialog is open the player reads a memfd by
    // its /proc path, holding all of the find, and nothing is in the temporary folder.
    void mediaPreviewPlaysACopy_data()
    {
        QTest::addColumn<int>("find");
        QTest::addColumn<bool>("video");
        // Qt Test calls this after initTestCase, so the indices are already set.
        QTest::newRow("mp4") << int(m_mp4) << true;
        QTest::newRow("wav") << int(m_wav) << false;
    }
    void mediaPreviewPlaysACopy()
    {
        QFETCH(int, find);
        QFETCH(bool, video);
        CVirtualFile* file = m_drive.Find(size_t(find));
        QStringList temporary;
        QString source;
        // Starts at a size no file can have, so that a dialog that never came up cannot pass the
        // comparison below.
        qint64 copySize = -1;
        QString error;
        bool played = false, hasVideo = false, playEnabled = false;
        // The values are collected here and checked after the command returns. A failing check
        // macro would leave just this lambda, and the player no longer exists once the dialog is
        // gone.
        CModalWatcher<CMultiMediaPreviewDlg> watcher([&](CMultiMediaPreviewDlg* dialog) {
                temporary = QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
                source = dialog->Player()->source().toLocalFile();
                // Has to be read while the dialog is open: the path goes through a descriptor of
                // this process and leads to the copy only as long as that descriptor is open.
                copySize = QFileInfo(source).size();
                // An error ends the wait as well, so played can be true without any playback. The
                // check for an empty error text comes before the check of played for that reason.
                played = QTest::qWaitFor([&] { return dialog->Player()->position() > 0 || !dialog->ErrorText().isEmpty(); },
                                         10000);
                hasVideo = dialog->Player()->hasVideo();
                playEnabled = dialog->findChild<QToolButton*>()->isEnabled();
                error = dialog->ErrorText();
            });
        QCOMPARE(PreviewFind({file}), PreviewKind::MultiMedia);
        QVERIFY(watcher.Seen());
        // Taken while the dialog was open: the folder must hold no file or subfolder at that
        // moment, hidden ones included.
        QVERIFY(temporary.isEmpty());
        QVERIFY2(source.startsWith(QStringLiteral("/proc/self/fd/")), qPrintable(source));
        QCOMPARE(copySize, qint64(file->m_nSize));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(played);
        QCOMPARE(hasVideo, video);
        QVERIFY(playEnabled);
        QVERIFY(TempFilesNamed("~ex*").isEmpty());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Bytes no player understands: the dialog says so itself, and closes cleanly.
    void unplayableMediaSaysSo()
    {
        QString error;
        // The player reports the failure through the event loop, hence the wait. Its result is
        // dropped because an error text that never arrives stays empty and fails the startsWith
        // check below.
        CModalWatcher<CMultiMediaPreviewDlg> watcher([&](CMultiMediaPreviewDlg* dialog) {
            (void)QTest::qWaitFor([&] { return !dialog->ErrorText().isEmpty(); }, 10000);
            error = dialog->ErrorText();
        });
        QCOMPARE(PreviewFind({m_drive.Find(m_junk)}), PreviewKind::MultiMedia);
        QVERIFY(watcher.Seen());
        QVERIFY(error.startsWith(QStringLiteral("This file cannot be played")));
        QVERIFY(TempFilesNamed("~ex*").isEmpty());
    }

    void missingCopySaysSo()
    {
        // Nothing creates this file. The error must be there right after construction, without any
        // run of the event loop.
        CMultiMediaPreviewDlg dialog(m_temp.filePath(QStringLiteral("~exnothing.tmp.MP4")));
        QVERIFY(!dialog.ErrorText().isEmpty());
    }

private:
    // Holds the made media and the language files; m_temp serves as the process's temporary
    // folder.
    QTemporaryDir m_media;
    QTemporaryDir m_temp;
    CMemoryDrive m_drive;
    QByteArray m_jpegBytes;
    // Indices into m_drive for the finds added in initTestCase.
    size_t m_jpg = 0, m_mp4 = 0, m_wav = 0, m_junk = 0, m_damaged = 0;
};

// Supplies main() with the application object that the dialogs need. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(PreviewTest)
#include "PreviewTest.moc"
