// The welcome, device and file-type pages over disk images made at test time.
#include "WizardTestSupport.h"

#include "app/SnapmendApp.h"
#include "sources/DeviceLists.h"
#include "engine/Driver.h"
#include "app/MessageBox.h"
#include "wizard/Step1Page.h"
#include "wizard/Step1_2Page.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

Q_DECLARE_METATYPE(QStringList)

class PagesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test function. If a check in it fails, no test
    // function runs, since they all need the images it builds.
    void initTestCase();
    void imagesOpenAsVolumeOrDrive_data();
    void imagesOpenAsVolumeOrDrive();
    void deviceListGroupsAndFirstRow();
    void refreshRebuildsTheList();
    void badImageIsRefused();
    void noDeviceHint();
    void startImagesAreListedAndTheFirstSelected();
    void listedDeviceOpensOnNext();
    void fileTypeRows();
    void selectAllFileTypes();

private:
    // Holds all images built here and goes away with the test object, so no test needs to clean up
    // after itself.
    QTemporaryDir m_dir;
    // The three paths are set once and shared by the tests, which leave the files behind them
    // unchanged. A test that needs to delete an image works on a copy.
    QString m_fat;
    QString m_ntfs;
    QString m_raw;
};

void PagesTest::initTestCase()
{
    // The same string is handed to both tool calls and becomes the failure message. It is read
    // only after the call has run.
    QString log;
    m_fat = m_dir.filePath(QStringLiteral("card.img"));
    QVERIFY2(MakeFatImage(m_fat, 16384, {{QStringLiteral("DCIM/A.JPG"), QStringLiteral("64x64"), QStringLiteral("plasma:fractal")}},
                          m_dir.filePath(QStringLiteral("originals")), &log),
             qPrintable(log));

    m_ntfs = m_dir.filePath(QStringLiteral("disk.ntfs"));
    {
        // The inner block closes the file before mkntfs opens it by name.
        QFile file(m_ntfs);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // mkntfs takes the volume size from the file, so the file must have its full length of 16
        // MiB first. No content is written here.
        QVERIFY(file.resize(16 * 1024 * 1024));
    }
    // The target is a plain file and not a block device, which mkntfs refuses unless -F is given.
    QVERIFY2(RunTool(QStringLiteral("mkntfs"), {QStringLiteral("-F"), QStringLiteral("-Q"), QStringLiteral("-q"), m_ntfs}, &log),
             qPrintable(log));

    // No file system at all: a whole "drive" of zeros and noise.
    m_raw = m_dir.filePath(QStringLiteral("stick.dd"));
    QFile raw(m_raw);
    QVERIFY(raw.open(QIODevice::WriteOnly));
    // The block is not cleared between writes, so sector i carries the bytes of all earlier rounds
    // too. Sector 0 gets char(0) at offset 0 and is therefore all zeros, without a boot signature
    // at its end.
    QByteArray block(512, '\0');
    for (int i = 0; i < 2048; ++i) {
        // Only the low eight bits stay: i = 1 gives 7, i = 37 gives 259 and so 3. From i = 512 on
        // the same values are written again, because 512 * 7 is 14 * 256. The file ends up 2048 *
        // 512 bytes long, 1 MiB.
        block[i % 512] = char(i * 7);
        raw.write(block);
    }
}

void PagesTest::imagesOpenAsVolumeOrDrive_data()
{
    // Holds a key and not a path. The test maps it to a member, and a key other than "fat" or
    // "ntfs" selects the raw image.
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("fileSystem");
    QTest::newRow("FAT card") << "fat" << "FAT16";
    QTest::newRow("NTFS volume") << "ntfs" << "NTFS";
    QTest::newRow("no file system: whole drive") << "raw" << "VIRTUAL FS";
}

void PagesTest::imagesOpenAsVolumeOrDrive()
{
    QFETCH(QString, which);
    QFETCH(QString, fileSystem);
    const QString path = which == QLatin1String("fat") ? m_fat : which == QLatin1String("ntfs") ? m_ntfs : m_raw;
    // The page is never handed this object, yet OpenImage fills its m_diskImages. It must
    // therefore exist before the page is used and, as the earlier local, is destroyed after it.
    CSnapmendApp app;
    CStep1Page page;
    page.EnsureInitialised();
    QVERIFY(page.OpenImage(path));
    const auto rows = page.DeviceRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]->text(0), QFileInfo(path).fileName());
    QCOMPARE(rows[0]->text(2), fileSystem);
    QVERIFY(!rows[0]->text(1).isEmpty());
    QVERIFY(!rows[0]->icon(0).isNull());
    QCOMPARE(rows[0]->parent()->text(0), QStringLiteral("Disk Images"));
    // Compares addresses: the page must hand out the very driver the app owns, not another one for
    // the same file.
    QCOMPARE(page.GetSelectedDevice(), app.m_diskImages.front().get());
}

void PagesTest::deviceListGroupsAndFirstRow()
{
    CSnapmendApp app;
    QString error;
    QVERIFY(app.AddDiskImage(m_fat, &error));
    QVERIFY(app.AddDiskImage(m_raw, &error));
    // The order goes from card, stick to stick, card. The row checks below rely on this.
    QVERIFY(app.AddDiskImage(m_fat, &error));   // the same image again: one row, moved last
    QCOMPARE(app.m_diskImages.size(), size_t(2));

    CStep1Page page;
    page.EnsureInitialised();
    QTreeWidget* list = page.DeviceList();
    QCOMPARE(list->topLevelItemCount(), 1);   // empty groups are left out
    const auto rows = page.DeviceRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]->text(0), QStringLiteral("stick.dd"));
    QCOMPARE(rows[1]->text(0), QStringLiteral("card.img"));
    // The first row is selected, so Next works without a click.
    QVERIFY(rows[0]->isSelected());
    QVERIFY(page.HasSelection());
    QCOMPARE(page.GetSelectedDevice(), app.m_diskImages[0].get());
    // Group headers cannot be chosen.
    QVERIFY(!(list->topLevelItem(0)->flags() & Qt::ItemIsSelectable));
}

void PagesTest::refreshRebuildsTheList()
{
    CSnapmendApp app;
    QString error;
    QVERIFY(app.AddDiskImage(m_fat, &error));
    QVERIFY(app.AddDiskImage(m_ntfs, &error));
    CStep1Page page;
    page.EnsureInitialised();
    // Row 1 is chosen on purpose: with row 0 the check after the refresh could not tell a reset
    // selection from one that was kept.
    page.DeviceList()->setCurrentItem(page.DeviceRows()[1]);
    QCOMPARE(page.GetSelectedDevice(), app.m_diskImages[1].get());

    // No row or driver pointer is kept across this call; the test reads both again afterwards.
    page.OnRefresh();
    // New driver objects for the same images; the selection is back on row 0.
    const auto rows = page.DeviceRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(app.m_diskImages.size(), size_t(2));
    QVERIFY(rows[0]->isSelected());
    QCOMPARE(page.GetSelectedDevice(), app.m_diskImages[0].get());
    QCOMPARE(rows[1]->text(2), QStringLiteral("NTFS"));

    // An image that has gone away is dropped by the next refresh.
    const QString copy = m_dir.filePath(QStringLiteral("gone.img"));
    // The file is deleted below, so this must be a copy: later tests still need the card image.
    QVERIFY(QFile::copy(m_fat, copy));
    QVERIFY(page.OpenImage(copy));
    QCOMPARE(page.DeviceRows().size(), 3);
    QVERIFY(page.DeviceRows()[2]->isSelected());   // the image just added is chosen
    QVERIFY(QFile::remove(copy));
    page.OnRefresh();
    QCOMPARE(page.DeviceRows().size(), 2);
}

void PagesTest::badImageIsRefused()
{
    CSnapmendApp app;
    // Answers each box with OK in place of a user and keeps its text, so the test can count the
    // boxes.
    CMessageBoxRecorder boxes([](const QString&, uint32_t) { return IDOK; });
    CStep1Page page;
    page.EnsureInitialised();
    QVERIFY(!page.OpenImage(m_dir.filePath(QStringLiteral("missing.img"))));
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(boxes.texts[0].startsWith(QStringLiteral("The disk image cannot be opened:")));
    QVERIFY(boxes.texts[0].contains(QStringLiteral("missing.img")));
    QVERIFY(page.DeviceRows().isEmpty());
    QVERIFY(!page.HasSelection());
    // With nothing listed the result is null, so callers have to check it before use.
    QVERIFY(page.GetSelectedDevice() == nullptr);
}

void PagesTest::noDeviceHint()
{
    CSnapmendApp app;
    CStep1Page page;
    page.EnsureInitialised();
    // The page is never shown here, so isVisible() would be false either way. isVisibleTo() tells
    // whether the label would appear if the page did.
    QVERIFY(page.NoDeviceHint()->isVisibleTo(&page));
    QVERIFY(page.NoDeviceHint()->text().contains(QStringLiteral("Add Disk Image...")));
    QVERIFY(page.OpenImage(m_fat));
    // The note speaks to an empty list only: an image listed makes it moot.
    QVERIFY(!page.NoDeviceHint()->isVisibleTo(&page));
    // Drivers and paths are both emptied, because a refresh makes new drivers for the images
    // already added.
    ClearDriverList(app.m_diskImages);
    app.m_imagePaths.clear();
    page.OnRefresh();
    QVERIFY(page.NoDeviceHint()->isVisibleTo(&page));
}

void PagesTest::startImagesAreListedAndTheFirstSelected()
{
    CSnapmendApp app;
    CMessageBoxRecorder boxes([](const QString&, uint32_t) { return IDOK; });
    CStep1Page page;
    // Before the page is first shown, as at start-up: a refused image gets the message
    // of "Add Disk Image...", the first one that opens is selected once the page shows.
    const QString missing = m_dir.filePath(QStringLiteral("missing.img"));
    // Three paths, one of them missing: one message and two rows. The missing path comes first, so
    // "first selected" means the first that opens, not the first given.
    page.OpenStartImages({missing, m_raw, m_fat});
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(boxes.texts[0].startsWith(QStringLiteral("The disk image cannot be opened:\n") + missing));
    page.EnsureInitialised();
    const auto rows = page.DeviceRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]->parent()->text(0), QStringLiteral("Disk Images"));
    QVERIFY(rows[0]->isSelected());
    QCOMPARE(page.GetSelectedDevice(), app.m_diskImages[0].get());

    // Once shown, the images given later are chosen the same way.
    page.OpenStartImages({m_ntfs, m_fat});
    // The card was already listed, so two images given add only one row: 2 + 1 = 3. The NTFS image
    // is selected because it was given first, although it is not in row 0.
    QCOMPARE(page.DeviceRows().size(), 3);
    QCOMPARE(QString::fromStdString(page.GetSelectedDevice()->GetFileSystemName()), QStringLiteral("NTFS"));
}

void PagesTest::listedDeviceOpensOnNext()
{
    CSnapmendApp app;
    ListedDevice card;
    // The listing points at an ordinary image file, so the open on Next succeeds without a real
    // device.
    card.devicePath = QFileInfo(m_fat).absoluteFilePath().toStdString();
    card.displayName = "/dev/sdz1 (CAMERA)";
    card.label = "CAMERA";
    card.fsType = "vfat";
    card.fsVersion = "FAT16";
    card.driveType = DRIVE_REMOVABLE;
    card.bytes = 16 << 20;
    card.route = OpenRoute::UDisks2;
    // Differs from the card only in path and name, so the missing file is what makes the open
    // fail.
    ListedDevice gone = card;
    gone.devicePath = m_dir.filePath(QStringLiteral("pulled.img")).toStdString();
    gone.displayName = "/dev/sdy1 (GONE)";
    // Pushed first to become row 0, the row selected by default. The failing case then needs no
    // click.
    app.m_volumes.push_back(std::make_unique<CDeferredDriver>(gone));
    app.m_volumes.push_back(std::make_unique<CDeferredDriver>(card));

    CStep1Page page;
    page.EnsureInitialised();
    auto rows = page.DeviceRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1]->text(0), QStringLiteral("/dev/sdz1 (CAMERA)"));
    // The column shows the fsVersion of the listing, not its fsType "vfat", and does so before the
    // device is opened.
    QCOMPARE(rows[1]->text(2), QStringLiteral("FAT16"));
    QCOMPARE(rows[1]->parent()->text(0), QStringLiteral("Removeable Disk Drives"));

    // A device that cannot be opened: the page says so and stays.
    CMessageBoxRecorder boxes([](const QString&, uint32_t) { return IDOK; });
    QVERIFY(rows[0]->isSelected());
    // QWizard calls this on Next and stays on the page when it returns false.
    QVERIFY(!page.validatePage());
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(boxes.texts[0], QStringLiteral("The storage device cannot be opened:\n/dev/sdy1 (GONE)\n%1: no such file or device")
                                 .arg(QString::fromStdString(gone.devicePath)));
    // After the failure the listing is still in place and selected, so Next can be tried again.
    QVERIFY(dynamic_cast<CDeferredDriver*>(page.GetSelectedDevice()));

    // One that opens takes the place of its listing, under the list's name.
    page.DeviceList()->setCurrentItem(rows[1]);
    rows[1]->setSelected(true);
    QVERIFY(page.validatePage());
    // Read only now, because opening has put a new driver into the same slot of m_volumes.
    CLogicalDriver* driver = page.GetSelectedDevice();
    QVERIFY(driver && !dynamic_cast<CDeferredDriver*>(driver));
    QCOMPARE(driver, app.m_volumes[1].get());
    QCOMPARE(driver->m_strDisplayName, std::string("/dev/sdz1 (CAMERA)"));
    QCOMPARE(driver->GetFileSystemName(), std::string("FAT16"));
    QVERIFY(driver->m_hDevice);
    QVERIFY(page.validatePage());   // already open: nothing more to do
    // The same address shows that the second call did not open the device again.
    QCOMPARE(page.GetSelectedDevice(), driver);
    QCOMPARE(boxes.texts.size(), 1);
}

void PagesTest::fileTypeRows()
{
    CStep1_2Page page;
    page.EnsureInitialised();
    QTreeWidget* list = page.TypeList();
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("Common Picture"));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("Camera RAW Image"));
    QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("Multimedia"));
    QCOMPARE(list->topLevelItem(0)->childCount(), 8);
    QCOMPARE(list->topLevelItem(1)->childCount(), 5);
    QCOMPARE(list->topLevelItem(2)->childCount(), 9);
    // Row numbers run on through all three groups, while the header checks above count by position
    // within the tree.
    for (int row = 0; row < TYPE_ROW_COUNT; ++row) {
        QVERIFY(page.Row(row));
        QCOMPARE(page.Row(row)->text(0), QString::fromUtf8(TypeRows()[row].description));
        // JPG is the one type checked at the start.
        QCOMPARE(page.IsRowChecked(row), row == ROW_JPG);
        QVERIFY2(!page.Row(row)->icon(0).isNull(), TypeRows()[row].description);
    }
}

void PagesTest::selectAllFileTypes()
{
    CStep1_2Page page;
    page.EnsureInitialised();
    page.show();
    QCheckBox* box = page.SelectAllBox();
    box->click();
    for (int row = 0; row < TYPE_ROW_COUNT; ++row)
        QVERIFY(page.IsRowChecked(row));
    // Unchecking a single row leaves the box as it is.
    page.SetRowChecked(ROW_MP3, false);
    QVERIFY(box->isChecked());
    // The box is still checked, so this click unchecks it and clears every row. Had unchecking MP3
    // also cleared the box, this click would check all rows and the loop below would fail.
    box->click();
    for (int row = 0; row < TYPE_ROW_COUNT; ++row)
        QVERIFY(!page.IsRowChecked(row));
}

// The pages are widgets, so the generated main must create a QApplication. The moc file is
// included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(PagesTest)
#include "PagesTest.moc"
