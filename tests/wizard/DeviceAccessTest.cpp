// The device page as a desktop user meets it: run as an unprivileged user by
// tests/platform/udisks2_test.sh, with udisks2 and polkit running and a FAT card image
// that this test attaches (udisksctl loop-setup) and detaches itself, so the page must
// notice both without a click on Refresh. Environment:
//   SNAPMEND_TEST_IMAGE     the card image     SNAPMEND_TEST_LABEL     its volume label
//   SNAPMEND_TEST_PICTURES  pictures on it     SNAPMEND_TEST_EXPECT    allowed | refused
#include "WizardTestSupport.h"

#include "app/SnapmendApp.h"
#include "sources/DeviceLists.h"
#include "app/MessageBox.h"
#include "wizard/Step1Page.h"

#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

namespace {

QString Env(const char* name)
{
    return qEnvironmentVariable(name);
}

bool Udisksctl(const QStringList& arguments, QString* output)
{
    QProcess process;
    process.start(QStringLiteral("udisksctl"), arguments + QStringList{QStringLiteral("--no-user-interaction")});
    const bool done = process.waitForFinished(60000);
    *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QTreeWidgetItem* RowOf(const CStep1Page& page, const QString& device)
{
    for (QTreeWidgetItem* row : page.DeviceRows())
        if (row->toolTip(0) == device)
            return row;
    return nullptr;
}

} // namespace

class DeviceAccessTest : public QObject {
    Q_OBJECT

private slots:
    void attachedCardOnTheDevicePage();
};

void DeviceAccessTest::attachedCardOnTheDevicePage()
{
    const QString image = Env("SNAPMEND_TEST_IMAGE");
    const QString label = Env("SNAPMEND_TEST_LABEL");
    const int pictures = Env("SNAPMEND_TEST_PICTURES").toInt();
    const bool allowed = Env("SNAPMEND_TEST_EXPECT") == QLatin1String("allowed");
    QVERIFY2(!image.isEmpty() && !label.isEmpty() && pictures > 0, "run by tests/platform/udisks2_test.sh");

    CSnapmendApp app;
    app.RefreshDriverLists();
    QCOMPARE(QString::fromStdString(app.m_strListedBy), QStringLiteral("udisks2"));
    CStep1Page page;
    page.EnsureInitialised();
    QVERIFY(page.StartWatchingDevices());

    // The user attaches the card image: the page lists it by itself.
    QString output;
    QVERIFY2(Udisksctl({QStringLiteral("loop-setup"), QStringLiteral("-r"), QStringLiteral("-f"), image}, &output),
             qPrintable(output));
    const QString loop = QRegularExpression(QStringLiteral("(/dev/loop[0-9]+)")).match(output).captured(1);
    QVERIFY2(!loop.isEmpty(), qPrintable(output));
    QTreeWidgetItem* row = nullptr;
    QVERIFY2(WaitUntil([&] { return (row = RowOf(page, loop)) != nullptr; }, 20000),
             qPrintable(QStringLiteral("%1 did not appear").arg(loop)));
    QCOMPARE(row->text(0), QStringLiteral("%1 (%2)").arg(loop, label));
    QCOMPARE(row->text(2), QStringLiteral("FAT16"));
    QCOMPARE(row->parent()->text(0), QStringLiteral("Removeable Disk Drives"));
    QVERIFY(!page.NoDeviceHint()->isVisibleTo(&page));
    page.DeviceList()->setCurrentItem(row);
    QVERIFY(dynamic_cast<CDeferredDriver*>(page.GetSelectedDevice()));   // listed, not yet opened

    if (allowed) {
        // Next opens it through udisks2; the row then holds the opened volume.
        QVERIFY(page.validatePage());
        CLogicalDriver* driver = page.GetSelectedDevice();
        QVERIFY(driver && !dynamic_cast<CDeferredDriver*>(driver));
        QCOMPARE(QString::fromStdString(driver->GetFileSystemName()), QStringLiteral("FAT16"));
        QCOMPARE(QString::fromStdString(driver->m_strDisplayName), row->text(0));
        for (int type = 0; type < TYPE_ROW_COUNT; ++type)
            driver->m_typeSelection.SetRow(type, true);
        uint32_t found = 0;
        QVERIFY(driver->SweepUnits(nullptr, found));
        QCOMPARE(int(found), pictures);
    } else {
        CMessageBoxRecorder boxes([](const QString&, uint32_t) { return IDOK; });
        QVERIFY(!page.validatePage());
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].startsWith(QStringLiteral("Reading this storage device was not allowed")),
                 qPrintable(boxes.texts[0]));
        QVERIFY(boxes.texts[0].contains(QStringLiteral("not authorized to read this device")));
        // The page stays usable: the card is still listed, Refresh works, an image opens.
        QVERIFY(RowOf(page, loop));
        page.OnRefresh();
        QVERIFY(RowOf(page, loop));
        QVERIFY(page.OpenImage(image));
        QVERIFY(page.HasSelection());
        QCOMPARE(page.GetSelectedDevice()->GetFileSystemName(), std::string("FAT16"));
    }

    // Detached again (the list lets go of the device first): the row goes by itself.
    page.OnRefresh();
    QVERIFY2(Udisksctl({QStringLiteral("loop-delete"), QStringLiteral("-b"), loop}, &output), qPrintable(output));
    QVERIFY2(WaitUntil([&] { return RowOf(page, loop) == nullptr; }, 20000),
             qPrintable(QStringLiteral("%1 did not go").arg(loop)));
}

QTEST_MAIN(DeviceAccessTest)
#include "DeviceAccessTest.moc"
