// The two settings and the welcome page's update switch.
#include "app/SnapmendApp.h"
#include "app/Settings.h"
#include "wizard/Step0Page.h"

#include <QCheckBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void defaultsWhenAbsent();
    void valuesOfAnotherTypeGiveDefaults_data();
    void valuesOfAnotherTypeGiveDefaults();
    void storedValuesAreRead();
    void updateSwitchWritesAtOnce();
    void processValues();
};

namespace {
// Goes to the stored settings directly, past the application's own code, so that a test can plant
// values the program would not write itself. An invalid `QVariant` removes the entry.
void SetRaw(const QString& name, const QVariant& value)
{
    QSettings settings(QStringLiteral("Tarvex"), QStringLiteral("Snapmend"));
    settings.beginGroup(QStringLiteral("Settings"));
    if (value.isValid())
        settings.setValue(name, value);
    else
        settings.remove(name);
}
}

// Qt Test calls this before every test function and every data row, so each starts with no stored
// values.
void SettingsTest::init()
{
    // Has to come before the first `QSettings`; otherwise the `clear` below would wipe the user's
    // real settings.
    QStandardPaths::setTestModeEnabled(true);   // a private settings file
    QSettings(QStringLiteral("Tarvex"), QStringLiteral("Snapmend")).clear();
}

void SettingsTest::defaultsWhenAbsent()
{
    CSnapmendApp app;
    app.LoadSettings();
    QCOMPARE(app.m_nAutoUpdate, 0);
    QCOMPARE(app.m_nLanguage, -1);
}

// None of these can be read as a number, so both settings must fall back as if they were absent.
void SettingsTest::valuesOfAnotherTypeGiveDefaults_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("text") << QVariant(QStringLiteral("yes"));
    QTest::newRow("empty text") << QVariant(QString());
    QTest::newRow("list") << QVariant(QStringList{QStringLiteral("1"), QStringLiteral("2")});
}

void SettingsTest::valuesOfAnotherTypeGiveDefaults()
{
    QFETCH(QVariant, value);
    SetRaw(QStringLiteral("AutoUpdate"), value);
    SetRaw(QStringLiteral("Language"), value);
    CSnapmendApp app;
    app.LoadSettings();
    QCOMPARE(app.m_nAutoUpdate, 0);
    QCOMPARE(app.m_nLanguage, -1);
}

void SettingsTest::storedValuesAreRead()
{
    SetRaw(QStringLiteral("AutoUpdate"), 1);
    SetRaw(QStringLiteral("Language"), 12);
    CSnapmendApp app;
    app.LoadSettings();
    QCOMPARE(app.m_nAutoUpdate, 1);
    QCOMPARE(app.m_nLanguage, 12);
}

void SettingsTest::updateSwitchWritesAtOnce()
{
    // The page gets no pointer to the application, yet its click changes `app.m_nAutoUpdate`, so
    // the application object must exist first.
    CSnapmendApp app;
    app.LoadSettings();
    CStep0Page page;
    page.EnsureInitialised();
    QVERIFY(!page.UpdateCheckBox()->isChecked());

    // The click goes near the left edge at half height, where the box is drawn; the middle of a
    // wide check box can lie outside the part that reacts.
    QTest::mouseClick(page.UpdateCheckBox(), Qt::LeftButton, {}, QPoint(4, page.UpdateCheckBox()->height() / 2));
    QCOMPARE(page.m_bAutoUpdate, 1);
    QCOMPARE(app.m_nAutoUpdate, 1);
    QCOMPARE(SnapmendSettings::AutoUpdate(), 1);   // on disk before anything else happens

    QTest::mouseClick(page.UpdateCheckBox(), Qt::LeftButton, {}, QPoint(4, page.UpdateCheckBox()->height() / 2));
    QCOMPARE(SnapmendSettings::AutoUpdate(), 0);

    // A new start shows the stored state.
    SetRaw(QStringLiteral("AutoUpdate"), 1);
    // The value was changed behind the application's back, so it must be loaded again before a new
    // page can show it.
    app.LoadSettings();
    CStep0Page again;
    again.EnsureInitialised();
    QVERIFY(again.UpdateCheckBox()->isChecked());
}

void SettingsTest::processValues()
{
    QVERIFY(InitProcessValues());
    QVERIFY(GetProcessValues().tempDirectory.endsWith(u'/'));
    QVERIFY(GetProcessValues().osMajor > 0);
}

QTEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
