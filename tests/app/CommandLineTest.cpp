// `snapmend [IMAGE...]`: the disk images of the command line, as a file manager's
// "Open with" passes them, and the few options.
#include "app/CommandLine.h"

#include <QProcess>
#include <QTest>

// Checks the parser in two ways: a table of argument lists goes straight through ParseCommandLine,
// and the built program is then run as a child process, because exit codes and the text on its
// output streams show only there.
class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void programRefusesAnUnknownOption();
};

// An empty error column means the arguments are accepted.
void CommandLineTest::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<bool>("help");
    QTest::addColumn<QString>("error");
    QTest::newRow("none") << QStringList{} << QStringList{} << false << QString();
    QTest::newRow("paths in order") << QStringList{"/home/me/card.img", "relative.dd"}
                                    << QStringList{"/home/me/card.img", "relative.dd"} << false << QString();
    QTest::newRow("file URL") << QStringList{"file:///home/me/My%20Card.img"} << QStringList{"/home/me/My Card.img"}
                              << false << QString();
    // --help does not end the parsing: the image after it is still collected.
    QTest::newRow("help") << QStringList{"--help", "card.img"} << QStringList{"card.img"} << true << QString();
    QTest::newRow("after --, a dash is a name") << QStringList{"--", "-card.img"} << QStringList{"-card.img"} << false
                                                << QString();
    QTest::newRow("a lone dash is a name") << QStringList{"-"} << QStringList{"-"} << false << QString();
    // The unknown option goes into the error and not into the images, yet card.img behind it is
    // still listed, so the parser has to read on after an error.
    QTest::newRow("unknown option") << QStringList{"--scan", "card.img"} << QStringList{"card.img"} << false
                                    << QStringLiteral("unknown option --scan");
}

void CommandLineTest::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, images);
    QFETCH(bool, help);
    QFETCH(QString, error);
    const CommandLine line = ParseCommandLine(arguments);
    QCOMPARE(line.images, images);
    QCOMPARE(line.showHelp, help);
    QCOMPARE(line.error, error);
}

void CommandLineTest::programRefusesAnUnknownOption()
{
    QProcess program;
    program.start(QStringLiteral(SNAPMEND_PROGRAM), {QStringLiteral("--bogus")});
    // The exit code and the complete output can be relied on only once the process has ended; the
    // limit of 30 seconds keeps a hanging program from blocking the test.
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 2);
    const QString error = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(error.startsWith(QStringLiteral("snapmend: unknown option --bogus\nUsage: snapmend [IMAGE...]")),
             qPrintable(error));

    // The same QProcess can be started again because the first run has finished.
    program.start(QStringLiteral(SNAPMEND_PROGRAM), {QStringLiteral("--version")});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardOutput().startsWith("snapmend "));
}

QTEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
