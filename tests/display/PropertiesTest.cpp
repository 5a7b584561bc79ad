// The Properties command: the General page's values for finds of the raw driver and of
// a FAT volume (swept from an image made by mkfs.fat and mcopy), for a directory, the
// language file's word for bytes, and a sheet that cannot change anything.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "DisplayTestSupport.h"
#include "display/FileProperties.h"
#include "engine/DirEntry.h"
#include "engine/Localization.h"
#include "engine/ScanObserver.h"
#include "fat/FATDriver.h"

namespace {

// A scan's observer that keeps every find.
class CCollectingSink : public IScanObserver {
public:
    // Accepts each find, whatever its content, and stores its address without taking ownership.
    // The tests read these entries after the scan has returned, so the driver that reported them
    // must still be alive then.
    FindVerdict OnFound(CFSFile& find, CFindBytes&) override
    {
        m_finds.push_back(&find);
        return FindVerdict::Accepted;
    }
    std::vector<CFSFile*> m_finds;
};

using P = CFilePropertyPage;

} // namespace

// The picture made in initTestCase serves two purposes: its bytes become the raw driver's find,
// and its file a.jpg in m_media is copied into the FAT images later. The expected sizes in both
// cases come from m_bytes.
class PropertiesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        m_bytes = MakeWithConvert(m_media, "a.jpg", {"-size", "300x200", "plasma:fractal"});
        QVERIFY(!m_bytes.isEmpty());
        m_jpg = m_drive.Add(m_bytes, "JPG");
        QVERIFY(m_drive.Open());
    }

    void rawDriverFind()
    {
        CVirtualFile* find = m_drive.Find(m_jpg);
        // Both moments are set to zero so that the expected text does not depend on when the drive
        // was built.
        find->m_tCreated = find->m_tModified = 0;
        P page;
        page.SetEntry(find);
        page.InitPage();
        const qint64 size = m_bytes.size();
        // Rounded up to whole sectors of 512 bytes: 1000 bytes would take 1511 / 512 = 2 sectors,
        // which is 1024 bytes.
        const qint64 onDisk = (size + 511) / 512 * 512;
        QCOMPARE(page.ValueText(P::IDC_NAME), QStringLiteral("IMAGE_0.JPG"));
        QCOMPARE(page.ValueText(P::IDC_TYPE), QStringLiteral("JPG"));
        QCOMPARE(page.ValueText(P::IDC_STATUS), QStringLiteral("Excellent"));
        // Rounding down fits here because the picture is larger than 1 KB. For smaller files the
        // page shows 1 KB instead, as languageFileRenamesBytes expects for 500 bytes.
        QCOMPARE(page.ValueText(P::IDC_SIZE), QStringLiteral("%1 KB (%2 Bytes)").arg(size / 1024).arg(size));
        QCOMPARE(page.ValueText(P::IDC_SIZE_ON_DISK),
                 QStringLiteral("%1 KB (%2 Bytes)").arg(onDisk / 1024).arg(onDisk));
        QCOMPARE(page.ValueText(P::IDC_CREATED), QString::fromStdString(FormatTimeText(0, true)));
        QCOMPARE(page.ValueText(P::IDC_MODIFIED), QString::fromStdString(FormatTimeText(0, true)));
        // The raw driver keeps no access time.
        QCOMPARE(page.ValueText(P::IDC_ACCESSED), QString());
        QCOMPARE(page.ValueText(P::IDC_LOCATION), QString::fromStdString(find->GetLocation()));
        // The location text is filled in even though its control stays hidden, so the value and
        // the visibility are checked apart.
        QVERIFY(!page.IsLocationVisible());
        QVERIFY(page.IsIconSet());
        QVERIFY(!page.IsChecked(P::IDC_READ_ONLY));
        QVERIFY(!page.IsChecked(P::IDC_HIDDEN));
        QVERIFY(!page.IsChecked(P::IDC_ARCHIVE));
    }

    // A folder shows empty size fields rather than zeros, and its status reads Existing although
    // the entry comes from the raw driver.
    void directory()
    {
        P page;
        page.SetEntry(m_drive.Driver().m_pLostFiles);
        page.InitPage();
        QCOMPARE(page.ValueText(P::IDC_NAME), QStringLiteral("LostFiles"));
        QCOMPARE(page.ValueText(P::IDC_STATUS), QStringLiteral("Existing"));
        QCOMPARE(page.ValueText(P::IDC_SIZE), QString());
        QCOMPARE(page.ValueText(P::IDC_SIZE_ON_DISK), QString());
        QVERIFY(page.IsIconSet());
    }

    void attributesShowAndStayUnchanged_data()
    {
        QTest::addColumn<uint>("attributes");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("archive");
        QTest::newRow("none") << 0x00u << false << false << false;
        QTest::newRow("read-only") << 0x01u << true << false << false;
        QTest::newRow("hidden") << 0x02u << false << true << false;
        QTest::newRow("archive") << 0x20u << false << false << true;
        // 0x27 is 0x20 + 0x04 + 0x02 + 0x01. The system bit 0x04 has no box on the page, but it
        // must survive unchanged like the others.
        QTest::newRow("all three and system") << 0x27u << true << true << true;
    }
    void attributesShowAndStayUnchanged()
    {
        QFETCH(uint, attributes);
        QFETCH(bool, readOnly);
        QFETCH(bool, hidden);
        QFETCH(bool, archive);
        CVirtualFile find;
        find.m_strName = "IMAGE_9.JPG";
        find.m_nTypeCode = FT_JPG;
        find.m_dwAttributes = attributes;
        CFilePropertySheet sheet(QStringLiteral("Properties"), false);
        auto* page = new P;
        page->SetEntry(&find);
        sheet.AddPage(page);
        // InitPage is not called here as it is in the tests of a bare page; inside a sheet the
        // page has to be filled by the sheet itself.
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(page->IsChecked(P::IDC_READ_ONLY), readOnly);
        QCOMPARE(page->IsChecked(P::IDC_HIDDEN), hidden);
        QCOMPARE(page->IsChecked(P::IDC_ARCHIVE), archive);
        // Tries to toggle each box as a user would. Whatever the clicks do on screen, the entry's
        // attributes must be the same after the sheet is left.
        for (QCheckBox* box : page->findChildren<QCheckBox*>())
            QTest::mouseClick(box, Qt::LeftButton);
        sheet.reject();
        QCOMPARE(find.m_dwAttributes, uint32_t(attributes));
    }

    void onlyCancelLeavesTheSheet()
    {
        CVirtualFile find;
        CFilePropertySheet sheet(QStringLiteral("Properties"), false);
        auto* page = new P;
        page->SetEntry(&find);
        sheet.AddPage(page);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QDialogButtonBox* buttons = sheet.Buttons();
        // The OK button exists but is hidden, while Apply was never created, so button() returns
        // null for it.
        QVERIFY(!buttons->button(QDialogButtonBox::Ok)->isVisible());
        QVERIFY(!buttons->button(QDialogButtonBox::Apply));
        QVERIFY(buttons->button(QDialogButtonBox::Cancel)->isVisible());
        QCOMPARE(sheet.findChild<QTabWidget*>()->tabText(0), QStringLiteral("General"));
    }

    // Checks two routes with one language file: the page's own texts, read directly, and the title
    // of the sheet that the command opens.
    void languageFileRenamesBytes()
    {
        QVERIFY(UseLanguageFile(m_media, {"IDS_FILE_PROERITIES_BYTES=Byte", "IDS_FILE_PROERITIES_SHEET=Eigenschaften",
                                          "IDS_FILE_PROERITIES_STATUS_EXCELLENT=Ausgezeichnet"}));
        CVirtualFile find;
        find.m_nSize = 500;
        find.m_nSizeOnDisk = 512;
        find.m_nStatus = FILE_STATUS_EXCELLENT;
        P page;
        page.SetEntry(&find);
        // Fills the texts while the German words are selected; they stay on the page after the
        // switch back below.
        page.InitPage();
        QString caption;
        // Started before the command, because ShowFileProperties blocks in the sheet's event loop
        // and the timer fires inside it. It notes the title and then closes the sheet so that the
        // command can return.
        QTimer::singleShot(100, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                caption = modal->windowTitle();
                modal->close();
            }
        });
        QVERIFY(ShowFileProperties({&find}));
        // The built-in texts come back before the comparisons, so that a failing one does not
        // leave the German file selected for later tests.
        QVERIFY(UseLanguageFile(m_media, {}));
        // The kilobyte figure does not drop to 0 for a small file: 500 bytes read as 1 KB, with
        // the exact count in brackets.
        QCOMPARE(page.ValueText(P::IDC_SIZE), QStringLiteral("1 KB (500 Byte)"));
        QCOMPARE(page.ValueText(P::IDC_SIZE_ON_DISK), QStringLiteral("1 KB (512 Byte)"));
        QCOMPARE(page.ValueText(P::IDC_STATUS), QStringLiteral("Ausgezeichnet"));
        QCOMPARE(caption, QStringLiteral("Eigenschaften"));
    }

    // The page is translated after its values are set: a key for a value control wins,
    // and the page title names the tab.
    void pageTranslatedAfterItsValues()
    {
        QVERIFY(UseLanguageFile(m_media, {"IDD152_Title=Allgemein", "IDD152_13064=verborgen", "IDD152_1064=Groesse:",
                                          "IDD152_1015=Versteckt(&H)"}));
        CVirtualFile find;
        find.m_nSize = 500;
        CFilePropertySheet sheet(QStringLiteral("Properties"), false);
        auto* page = new P;
        page->SetEntry(&find);
        sheet.AddPage(page);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // By the time the sheet is exposed the page has been filled and translated, so switching
        // the language back does not alter the texts checked below.
        QVERIFY(UseLanguageFile(m_media, {}));
        // The size of 500 bytes was written first and then replaced, because the language file has
        // a key for that control.
        QCOMPARE(page->ValueText(P::IDC_SIZE), QStringLiteral("verborgen"));
        QCOMPARE(sheet.findChild<QTabWidget*>()->tabText(0), QStringLiteral("Allgemein"));
        // The label and the box are looked for by their translated text, so one match among the
        // page's children is enough.
        bool labelTranslated = false, boxTranslated = false;
        for (QLabel* label : page->findChildren<QLabel*>())
            labelTranslated |= label->text() == QStringLiteral("Groesse:");
        for (QCheckBox* box : page->findChildren<QCheckBox*>())
            boxTranslated |= box->text() == QStringLiteral("Versteckt(&H)");
        QVERIFY(labelTranslated);
        QVERIFY(boxTranslated);
    }

    void commandNeedsExactlyOneFind()
    {
        CVirtualFile a, b;
        // An empty selection and a pair are both refused with false. The single entry further down
        // is accepted although nothing but default values is set in it.
        QVERIFY(!ShowFileProperties({}));
        QVERIFY(!ShowFileProperties({&a, &b}));

        QString caption;
        QTimer::singleShot(100, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                caption = modal->windowTitle();
                modal->close();
            }
        });
        QVERIFY(ShowFileProperties({&a}));
        QCOMPARE(caption, QStringLiteral("Properties"));
    }

    // A find carved from a FAT volume made by the real tools shows its access moment.
    void fatVolumeFind()
    {
        const QString image = m_media.filePath("card.img");
        // Creates an image of 8192 KB with two 512-byte sectors per cluster. That gives roughly
        // 8000 clusters of 1024 bytes, within the range FAT16 needs; with fewer than 4085 clusters
        // the volume would count as FAT12.
        QVERIFY(RunTool("mkfs.fat", {"-C", "-F", "16", "-S", "512", "-s", "2", image, "8192"}));
        QVERIFY(RunTool("mcopy", {"-i", image, m_media.filePath("a.jpg"), "::/PHOTO.JPG"}));
        CFATDriver driver;
        // The image file stands in for a device, and its path has to be set before Open.
        driver.m_strDevicePath = image.toStdString();
        QVERIFY(driver.Open(DRIVE_REMOVABLE, "card", false));
        CCollectingSink sink;
        uint32_t found = 0;
        // The sweep finds the picture by its content, so the checks below concern type, status and
        // sizes, not the name PHOTO.JPG.
        QVERIFY(driver.SweepUnits(&sink, found));
        QCOMPARE(sink.m_finds.size(), size_t(1));
        CFSFile* find = sink.m_finds.front();
        P page;
        page.SetEntry(find);
        page.InitPage();
        QCOMPARE(page.ValueText(P::IDC_TYPE), QStringLiteral("JPG"));
        QCOMPARE(page.ValueText(P::IDC_STATUS), QStringLiteral("Excellent"));
        QCOMPARE(page.ValueText(P::IDC_SIZE),
                 QStringLiteral("%1 KB (%2 Bytes)").arg(m_bytes.size() / 1024).arg(m_bytes.size()));
        // Rounded up to whole clusters of 1024 bytes, not to sectors as for the raw driver: 1500
        // bytes would read 2 KB (2048 Bytes).
        QCOMPARE(page.ValueText(P::IDC_SIZE_ON_DISK), QStringLiteral("%1 KB (%2 Bytes)")
                                                          .arg((m_bytes.size() + 1023) / 1024)
                                                          .arg((m_bytes.size() + 1023) / 1024 * 1024));
        QCOMPARE(page.ValueText(P::IDC_ACCESSED), QString::fromStdString(FormatTimeText(find->m_tAccessed, true)));
        // The comparison above would also hold if both texts were empty, so this makes sure that a
        // moment is really shown.
        QVERIFY(!page.ValueText(P::IDC_ACCESSED).isEmpty());
    }

    // A file known by name shows its own name, folder, status and the times of its entry.
    void fatFileKnownByName()
    {
        const QString image = m_media.filePath("named.img");
        const QString photo = m_media.filePath("photo.jpg");
        // A second copy gets the fixed date, which leaves a.jpg itself untouched.
        QVERIFY(QFile::copy(m_media.filePath("a.jpg"), photo));
        // FAT keeps the modification time in steps of two seconds, so an even number of seconds
        // comes back exactly as it was set.
        QVERIFY(RunTool("touch", {"-d", "2021-06-15 14:30:20", photo}));
        QVERIFY(RunTool("mkfs.fat", {"-C", "-F", "16", "-S", "512", "-s", "2", image, "8192"}));
        QVERIFY(RunTool("mmd", {"-i", image, "::/DCIM"}));
        // The -m option carries the file's modification time over to the directory entry; without
        // it the entry would get the time of copying.
        QVERIFY(RunTool("mcopy", {"-m", "-i", image, photo, "::/DCIM/Holiday photo.jpg"}));
        QVERIFY(RunTool("mcopy", {"-m", "-i", image, photo, "::/DCIM/Deleted one.jpg"}));
        // Deleting marks the directory entry as free but leaves the rest of it and the file's data
        // on the volume, so the scan can still report the name, folder and times.
        QVERIFY(RunTool("mdel", {"-i", image, "::/DCIM/Deleted one.jpg"}));
        CFATDriver driver;
        driver.m_strDevicePath = image.toStdString();
        QVERIFY(driver.Open(DRIVE_REMOVABLE, "card", false));
        CCollectingSink sink;
        uint32_t found = 0;
        // Unlike the sweep in fatVolumeFind, this scan must report both files under their own
        // names, the deleted one included.
        QVERIFY(driver.Scan(&sink, found));
        QCOMPARE(sink.m_finds.size(), size_t(2));
        for (CFSFile* find : sink.m_finds) {
            // The name decides which texts are expected, so the order in which the scan reports
            // the two files does not matter.
            const bool deleted = find->m_strName == "Deleted one.jpg";
            P page;
            page.SetEntry(find);
            page.InitPage();
            QCOMPARE(page.ValueText(P::IDC_NAME), deleted ? QStringLiteral("Deleted one.jpg")
                                                            : QStringLiteral("Holiday photo.jpg"));
            QCOMPARE(page.ValueText(P::IDC_STATUS), deleted ? QStringLiteral("Deleted") : QStringLiteral("Existing"));
            QCOMPARE(page.ValueText(P::IDC_LOCATION), QString::fromStdString(driver.RootFolderText()) + "DCIM/");
            QCOMPARE(page.ValueText(P::IDC_MODIFIED), QStringLiteral("2021/06/15 14:30:20"));
            QCOMPARE(page.ValueText(P::IDC_CREATED), QString::fromStdString(FormatTimeText(find->m_tCreated, true)));
            // The comparison of the created text uses the entry's own value, so this rules out
            // that it passed on an unset time.
            QVERIFY(find->m_tCreated > 0 && find->m_tAccessed > 0);
        }
    }

private:
    QTemporaryDir m_media;
    CMemoryDrive m_drive;
    // The content of a.jpg, kept to work out the expected sizes.
    QByteArray m_bytes;
    size_t m_jpg = 0;
};

QTEST_MAIN(PropertiesTest)
#include "PropertiesTest.moc"
