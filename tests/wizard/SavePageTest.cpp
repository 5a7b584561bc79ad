// The save page's questions and boxes: the overwrite question's text (from the language
// file, never used as a format, at most 259 characters) and its answers, the error boxes,
// and a page whose window is gone, which asks and shows nothing.
#include "WizardTestSupport.h"

#include "app/MessageBox.h"
#include "engine/Localization.h"
#include "wizard/Step4Page.h"

#include <QTest>

namespace {

// The text expected with no language table installed. It is compared exactly, including the space
// before the line break.
const char* const QUESTION_FOR_IMAGE_1 =
    "This folder already contains a file called 'IMAGE_1.JPG' \nWould you like to replace the existing file?";

// A save page whose window the test closes.
class CClosableSavePage : public CStep4Page {
public:
    using CThreadPropertyPage::CloseWindow;
};

} // namespace

// Lets the enums travel through the data tables: addColumn and QFETCH store values in a
// QVariant-like form that needs a declared metatype. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(OverwriteAnswer)
Q_DECLARE_METATYPE(SaveReason)

class SavePageTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, failed ones included. A table
    // installed by one test therefore never changes the texts the next one expects.
    void cleanup() { InstallLanguageTable(nullptr); }

    void questionAndAnswers_data()
    {
        // The streamed values must have exactly the column's type, hence the int casts in the
        // rows.
        QTest::addColumn<int>("button");
        QTest::addColumn<OverwriteAnswer>("answer");
        QTest::newRow("Yes") << int(IDYES) << OverwriteAnswer::Yes;
        QTest::newRow("Yes to All") << int(IDYESTOALL) << OverwriteAnswer::YesToAll;
        QTest::newRow("No") << int(IDNO) << OverwriteAnswer::No;
    }
    void questionAndAnswers()
    {
        QFETCH(int, button);
        QFETCH(OverwriteAnswer, answer);
        CStep4Page page;
        // The handler returns the button of the current data row, so the page's mapping from
        // button to answer is what gets tested.
        CMessageBoxRecorder boxes([&](const QString&, uint32_t) { return button; });
        QCOMPARE(page.OnOverwrite("IMAGE_1.JPG"), answer);
        QCOMPARE(boxes.texts, QStringList{QString::fromUtf8(QUESTION_FOR_IMAGE_1)});
        QCOMPARE(boxes.styles, QList<uint32_t>{MB_YESTOALLNO | MB_ICONEXCLAMATION});
    }

    void translatedQuestionIsNeverUsedAsAFormat()
    {
        // The first %s takes the file name and %% becomes a single percent sign. What follows, %d,
        // %n and the second %s, has to come out unchanged.
        InstallLanguageTable(std::make_shared<LanguageTable>(
            LanguageTable{{"IDS_FILE_OVERWRITE", "'%s' ersetzen? 100%% sicher %d %n %s"}}));
        CStep4Page page;
        CMessageBoxRecorder boxes([](const QString&, uint32_t) { return int(IDNO); });
        QCOMPARE(page.OnOverwrite("IMAGE_1.JPG"), OverwriteAnswer::No);
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("'IMAGE_1.JPG' ersetzen? 100% sicher %d %n %s")});
    }

    // A translation with accents has more bytes than characters and must not lose its end
    // before 259 characters.
    void questionIsCutAt259CharactersNotBytes()
    {
        // 200 characters but 400 bytes, so a limit counted in bytes would cut this text while one
        // counted in characters keeps it.
        std::string accents;
        for (int i = 0; i < 200; ++i)
            accents += "\u00e9";   // two bytes each in UTF-8
        // 300 characters without a %s: no name is inserted and only the cut changes the text.
        std::string longer;
        for (int i = 0; i < 300; ++i)
            longer += "\u00e9";
        CStep4Page page;
        CMessageBoxRecorder boxes([](const QString&, uint32_t) { return int(IDNO); });
        InstallLanguageTable(std::make_shared<LanguageTable>(LanguageTable{{"IDS_FILE_OVERWRITE", accents + " '%s'"}}));
        page.OnOverwrite("IMAGE_1.JPG");
        // Replaces the first table while the page lives on, so the page has to look up the text at
        // each question.
        InstallLanguageTable(std::make_shared<LanguageTable>(LanguageTable{{"IDS_FILE_OVERWRITE", longer}}));
        page.OnOverwrite("IMAGE_1.JPG");
        QCOMPARE(boxes.texts.size(), 2);
        QCOMPARE(boxes.texts[0].toStdString(), accents + " 'IMAGE_1.JPG'");   // 214 characters, kept whole
        // Two bytes for each character make 518 bytes. The cut falls between characters and never
        // splits one.
        QCOMPARE(boxes.texts[1].toStdString(), longer.substr(0, 2 * 259));   // 259 characters
    }

    void errorBoxes_data()
    {
        QTest::addColumn<SaveReason>("reason");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<uint32_t>("style");
        // Longer than the limit of the error box: of 600 characters the first 511 are shown.
        const QString longText(600, QLatin1Char('x'));
        QTest::newRow("cannot create") << SaveReason::CannotCreate << QStringLiteral("No such file or directory")
                                       << QStringLiteral("No such file or directory")
                                       << uint32_t(MB_OK | MB_ICONEXCLAMATION);
        QTest::newRow("cut at 511 characters") << SaveReason::CannotCreate << longText << longText.left(511)
                                               << uint32_t(MB_OK | MB_ICONEXCLAMATION);
        QTest::newRow("not a file") << SaveReason::NameNotAFile << QStringLiteral("a link has the name")
                                    << QStringLiteral("a link has the name") << uint32_t(MB_OK | MB_ICONEXCLAMATION);
        // A failed write gets the error icon, while the other two reasons get the exclamation
        // mark.
        QTest::newRow("write refused") << SaveReason::CannotWrite << QStringLiteral("out/IMAGE_1.JPG: No space left on device")
                                       << QStringLiteral("out/IMAGE_1.JPG: No space left on device")
                                       << uint32_t(MB_OK | MB_ICONERROR);
    }
    void errorBoxes()
    {
        QFETCH(SaveReason, reason);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(uint32_t, style);
        CStep4Page page;
        CMessageBoxRecorder boxes([](const QString&, uint32_t) { return int(IDOK); });
        // The reason decides the style and the text is passed on as it is, apart from the cut.
        page.OnError(reason, text.toStdString());
        QCOMPARE(boxes.texts, QStringList{shown});
        QCOMPARE(boxes.styles, QList<uint32_t>{style});
    }

    // Nobody to ask: the existing file stays, and no box is shown.
    void aPageWhoseWindowIsGoneAsksNothing()
    {
        // The derived class is needed because it makes CloseWindow callable from the test.
        CClosableSavePage page;
        page.CloseWindow();
        // The handler would answer Yes, so the No below can only come from the page itself.
        CMessageBoxRecorder boxes([](const QString&, uint32_t) { return int(IDYES); });
        QCOMPARE(page.OnOverwrite("IMAGE_1.JPG"), OverwriteAnswer::No);
        page.OnError(SaveReason::CannotCreate, "No such file or directory");
        QVERIFY(boxes.texts.isEmpty());
    }
};

// Message boxes and pages are widgets and need the QApplication that this main creates.
QTEST_MAIN(SavePageTest)
#include "SavePageTest.moc"
