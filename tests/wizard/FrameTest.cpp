// The wizard frame over a FAT card made at test time: the buttons each page asks for,
// every refusal and question, the abort of a running scan, Finish, and the hand-over of
// the device and the file types.
#include "WizardTestSupport.h"

#include "app/SnapmendApp.h"
#include "engine/Driver.h"
#include "app/MessageBox.h"
#include "platform/StopEvent.h"
#include "wizard/RecoveryWizard.h"
#include "wizard/Step1Page.h"
#include "wizard/Step1_2Page.h"
#include "wizard/Step2Page.h"
#include "wizard/Step3Page.h"
#include "wizard/Step4Page.h"
#include "wizard/Step5Page.h"
#include "wizard/TaskThread.h"
#include "wizard/ThumbListCtrl.h"
#include "wizard/Wizard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QDesktopServices>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Each test compares the recorded boxes with these texts in full, so a changed wording in the
// wizard fails here. The first three are refusals of Next; the fourth is asked while a task runs,
// the fifth when none does.
const QString MSG1 = QStringLiteral("Please select a storage device to scan");
const QString MSG2 = QStringLiteral("Please select one or more pictures you want to recover");
const QString MSG3 = QStringLiteral("Please select a location to save pictures");
const QString MSG4 = QStringLiteral("Abort current operation?");
const QString MSG5 = QStringLiteral("Do you really want to close the program?");

} // namespace

// Receives the folders the frame opens on Finish.
class CUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Called by name through QDesktopServices, so it has to stay a slot taking one QUrl. Every
    // call adds an entry, so opening a folder twice would show in the list.
    void open(const QUrl& url) { opened << url; }
};

// Qt Test runs init and cleanup around each test function and each data row, so every case gets a
// fresh application, box recorder and answer. Only the card image is made once and shared; the
// tests read it and save elsewhere.
class FrameTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void buttonMasksAlongTheWay();
    void nextRefusedWithoutDevice();
    void nextRefusedWithoutSelectionOrFolder();
    void typesAreHandedToTheDriver();
    void cancelAsks_data();
    void cancelAsks();
    void abortRunningScan();
    void finishAsksAndOpensFolder_data();
    void finishAsksAndOpensFolder();
    void backAndForwardRules();
    void menuCommands();

private:
    std::unique_ptr<CWizard> NewWizard();
    void GoToScanAndWait(CWizard* wizard);
    int Mask(CWizard* wizard);

    QTemporaryDir m_dir;
    QString m_image;
    std::unique_ptr<CSnapmendApp> m_app;
    std::unique_ptr<CMessageBoxRecorder> m_boxes;
    // Read at the moment a box is shown, so a test can change the answer between two questions
    // without installing another recorder.
    int m_answer = IDNO;
};

void FrameTest::initTestCase()
{
    m_image = m_dir.filePath(QStringLiteral("card.img"));
    QString log;
    // B.JPG is written and then deleted. The absence of BMP and WAV files matters too:
    // typesAreHandedToTheDriver expects no finds when just those types are ticked.
    QVERIFY2(MakeFatImage(m_image, 16384,
                          {{QStringLiteral("DCIM/A.JPG"), QStringLiteral("320x240"), QStringLiteral("plasma:fractal")},
                           {QStringLiteral("DCIM/B.JPG"), QStringLiteral("200x300"), QStringLiteral("gradient:red-blue"), true},
                           {QStringLiteral("DCIM/C.PNG"), QStringLiteral("64x64"), QStringLiteral("gradient:green-white")}},
                          m_dir.filePath(QStringLiteral("originals")), &log),
             qPrintable(log));
}

void FrameTest::init()
{
    m_app = std::make_unique<CSnapmendApp>();
    QString error;
    QVERIFY2(m_app->AddDiskImage(m_image, &error), qPrintable(error));
    m_answer = IDNO;
    m_boxes = std::make_unique<CMessageBoxRecorder>([this](const QString&, uint32_t) { return m_answer; });
}

void FrameTest::cleanup()
{
    // The test's own wizard is a local and is gone by now, so the check below also shows that no
    // task outlived it.
    m_boxes.reset();
    m_app.reset();
    QVERIFY(!g_hTaskThread.IsRunning());
}

std::unique_ptr<CWizard> FrameTest::NewWizard()
{
    std::unique_ptr<CWizard> wizard = CreateRecoveryWizard();
    wizard->show();
    QCoreApplication::processEvents();
    return wizard;
}

// Lets the posted button requests arrive before reading the mask; read directly, it could still be
// that of the page before.
int FrameTest::Mask(CWizard* wizard)
{
    QCoreApplication::processEvents();   // the requests are posted
    return wizard->ButtonMask();
}

// Relies on the page ids rising in walking order and on no page refusing Next: a refusal leaves
// currentId as it was and the loop would not end. The image added in init and the types ticked by
// default are enough to get through.
void FrameTest::GoToScanAndWait(CWizard* wizard)
{
    while (wizard->currentId() < PAGE_SCAN)
        wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_SCAN));
    QVERIFY(WaitUntil([&] { return ScanComplete(wizard->ScanPage()); }));
    // The end of the scan also posts its button request, which has to be delivered before the
    // caller goes on.
    QCoreApplication::processEvents();
}

void FrameTest::buttonMasksAlongTheWay()
{
    auto wizard = NewWizard();
    QAbstractButton* back = wizard->button(QWizard::BackButton);
    QAbstractButton* next = wizard->button(QWizard::NextButton);
    QAbstractButton* finish = wizard->button(QWizard::FinishButton);

    // There is no page before the first one, so Next is the only button asked for.
    QCOMPARE(Mask(wizard.get()), PSWIZB_NEXT);
    QVERIFY(!back->isEnabled() && next->isEnabled() && next->isVisible() && !finish->isVisible());

    wizard->next();
    QCOMPARE(Mask(wizard.get()), PSWIZB_BACK | PSWIZB_NEXT);
    wizard->next();
    QCOMPARE(Mask(wizard.get()), PSWIZB_BACK | PSWIZB_NEXT);

    // The scan asks for 8 when it starts (only Cancel usable), 3 when it has ended.
    wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_SCAN));
    QVERIFY(WaitUntil([&] { return ScanComplete(wizard->ScanPage()); }));
    QCOMPARE(Mask(wizard.get()), PSWIZB_BACK | PSWIZB_NEXT);
    QVERIFY(back->isEnabled() && next->isEnabled());
    // The two JPEGs, one live and one deleted. The PNG is not counted on, since its type is not
    // ticked by default: typesAreHandedToTheDriver never touches that row and finds it off.
    QVERIFY(wizard->ScanPage()->FindCount() >= 2);

    // Without a selection here, and a folder on the next page, Next would be refused with a box
    // and the walk would stop.
    wizard->ScanPage()->OnSelectAll();
    wizard->next();
    QCOMPARE(Mask(wizard.get()), PSWIZB_BACK | PSWIZB_NEXT);
    QTemporaryDir destination;
    wizard->DestinationPage()->SetFolder(destination.path());
    wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_SAVE));
    QVERIFY(WaitUntil([&] { return wizard->SavePage()->m_bTaskDone.load(); }));
    QCOMPARE(Mask(wizard.get()), PSWIZB_BACK | PSWIZB_NEXT);

    wizard->next();
    QCOMPARE(Mask(wizard.get()), PSWIZB_BACK | PSWIZB_FINISH);
    QVERIFY(back->isEnabled() && !next->isVisible() && finish->isVisible() && finish->isEnabled());
    // The destination is new and empty, so the save has no overwrite question to ask either.
    QVERIFY(m_boxes->texts.isEmpty());
}

void FrameTest::nextRefusedWithoutDevice()
{
    // The image registered by init has to go from the path list and the driver lists before the
    // wizard is made, so that the device page has nothing to offer.
    m_app->m_imagePaths.clear();
    ClearDriverList(m_app->m_diskImages);
    ClearDriverList(m_app->m_volumes);
    ClearDriverList(m_app->m_physicalDrives);
    auto wizard = NewWizard();
    wizard->next();
    // isVisibleTo asks whether the hint would show whenever its page does, whatever the state of
    // the window around it.
    QVERIFY(wizard->DevicePage()->NoDeviceHint()->isVisibleTo(wizard->DevicePage()));
    wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_DEVICE));
    QCOMPARE(m_boxes->texts, QStringList{MSG1});
    QCOMPARE(m_boxes->styles.value(0), uint32_t(MB_OK | MB_ICONEXCLAMATION));
}

void FrameTest::nextRefusedWithoutSelectionOrFolder()
{
    auto wizard = NewWizard();
    GoToScanAndWait(wizard.get());
    // Makes the empty selection certain instead of relying on how the scan leaves the list.
    wizard->ScanPage()->List()->clearSelection();
    wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_SCAN));
    QCOMPARE(m_boxes->texts, QStringList{MSG2});

    wizard->ScanPage()->OnSelectAll();
    wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_DESTINATION));
    wizard->DestinationPage()->SetFolder(QString());
    wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_DESTINATION));
    // The recorder keeps earlier boxes, so the first refusal is still in front. The extra
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(m_boxes->texts, (QStringList{MSG2, MSG3}));
    // An image is never the disk the destination lies on: no same-drive question.
    QTemporaryDir destination;
    wizard->DestinationPage()->SetFolder(destination.path());
    wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_SAVE));
    QCOMPARE(m_boxes->texts.size(), 2);
    // The destination is declared after the wizard and so is destroyed first; without this wait
    // its folder would be removed while the save is still writing there.
    QVERIFY(WaitUntil([&] { return wizard->SavePage()->m_bTaskDone.load(); }));
}

void FrameTest::typesAreHandedToTheDriver()
{
    auto wizard = NewWizard();
    wizard->next();
    wizard->next();
    CStep1_2Page* types = wizard->FileTypePage();
    types->SetRowChecked(ROW_JPG, false);
    types->SetRowChecked(ROW_BMP, true);
    types->SetRowChecked(ROW_WAV, true);
    // A borrowed pointer: the application's list owns the driver and outlives the wizard, which is
    // a local of this test.
    CLogicalDriver* driver = m_app->m_diskImages.front().get();
    wizard->next();
    QCOMPARE(wizard->ScanPage()->Driver(), driver);
    // Every row is compared, so a type left on by mistake fails as well as one not handed over:
    // JPG must be off, BMP and WAV on, and the untouched rows off.
    for (int row = 0; row < TYPE_ROW_COUNT; ++row)
        QCOMPARE(driver->m_typeSelection.Row(row), row == ROW_BMP || row == ROW_WAV);
    QVERIFY(WaitUntil([&] { return ScanComplete(wizard->ScanPage()); }));
    QCOMPARE(wizard->ScanPage()->FindCount(), 0);   // no BMP or WAV on the card
}

void FrameTest::cancelAsks_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    // Four pages with two answers each give eight rows. The enum values are cast because the
    // columns are declared as int.
    for (int page : {int(PAGE_WELCOME), int(PAGE_DEVICE), int(PAGE_FILE_TYPES), int(PAGE_SCAN)}) {
        QTest::addRow("page %d, Yes", page) << page << int(IDYES) << true;
        QTest::addRow("page %d, No", page) << page << int(IDNO) << false;
    }
}

void FrameTest::cancelAsks()
{
    QFETCH(int, page);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    auto wizard = NewWizard();
    if (page == PAGE_SCAN)
        GoToScanAndWait(wizard.get());   // its scan has ended: the close question
    // Does nothing for the scan page, which the helper has already reached.
    while (wizard->currentId() < page)
        wizard->next();
    m_answer = answer;
    wizard->reject();
    QCOMPARE(m_boxes->texts, QStringList{MSG5});
    QCOMPARE(m_boxes->styles.value(0), uint32_t(MB_YESNO | MB_ICONQUESTION));
    QCOMPARE(wizard->isVisible(), !closes);
    // The result is checked just for Yes; after No the dialog is still open and has none yet.
    if (closes)
        QCOMPARE(wizard->result(), int(QDialog::Rejected));
}

void FrameTest::abortRunningScan()
{
    // The scan page without a device keeps stepping until it is stopped: a task that
    // blocks until stopped.
    std::unique_ptr<CWizard> wizard = CreateRecoveryWizard();
    // The start page has to be set before show, which enters it. That is why this test does not
    // use NewWizard, which shows the wizard at once.
    wizard->setStartId(PAGE_SCAN);
    wizard->show();
    QCOMPARE(wizard->currentId(), int(PAGE_SCAN));
    QCOMPARE(Mask(wizard.get()), PSWIZB_DISABLEDFINISH);
    QVERIFY(g_hTaskThread.IsRunning());
    QVERIFY(!wizard->button(QWizard::NextButton)->isVisible());
    QVERIFY(!wizard->button(QWizard::FinishButton)->isEnabled());
    QVERIFY(!wizard->button(QWizard::BackButton)->isEnabled());

    // No: the task goes on, the frame stays.
    m_answer = IDNO;
    wizard->reject();
    QCOMPARE(m_boxes->texts, QStringList{MSG4});
    QVERIFY(g_hTaskThread.IsRunning());
    QVERIFY(wizard->isVisible());

    // A second request while the question is open opens no second question.
    int nested = 0;
    // Destroys the old recorder before the new one is constructed; a plain assignment would
    // construct the new one first and have both alive for a moment.
    m_boxes.reset();
    // The first question calls reject again from inside its own answer. Had that call asked too,
    // two texts would be recorded instead of one.
    m_boxes = std::make_unique<CMessageBoxRecorder>([&](const QString&, uint32_t) {
        if (nested++ == 0)
            wizard->reject();
        return IDYES;
    });
    wizard->reject();
    QCOMPARE(m_boxes->texts, QStringList{MSG4});
    // Checked right after reject, without waiting: the abort returns only once the task has ended.
    QVERIFY(!g_hTaskThread.IsRunning());
    QVERIFY(!g_hStopEvent);
    QVERIFY(wizard->isVisible());   // the abort never closes the frame
    QCOMPARE(Mask(wizard.get()), PSWIZB_BACK | PSWIZB_NEXT);
    QVERIFY(wizard->button(QWizard::NextButton)->isEnabled());
}

void FrameTest::finishAsksAndOpensFolder_data()
{
    QTest::addColumn<bool>("browse");
    QTest::newRow("browse ticked") << true;
    QTest::newRow("browse cleared") << false;
}

void FrameTest::finishAsksAndOpensFolder()
{
    QFETCH(bool, browse);
    CUrlCatcher catcher;
    // Sends file URLs to the catcher, so the test sees what would be opened and no file manager
    // starts.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    auto wizard = NewWizard();
    GoToScanAndWait(wizard.get());
    wizard->ScanPage()->OnSelectAll();
    wizard->next();
    QTemporaryDir destination;
    wizard->DestinationPage()->SetFolder(destination.path());
    wizard->next();
    QVERIFY(WaitUntil([&] { return wizard->SavePage()->m_bTaskDone.load(); }));
    wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_COMPLETION));
    wizard->CompletionPage()->BrowseBox()->setChecked(browse);

    m_answer = IDNO;
    wizard->button(QWizard::FinishButton)->click();
    QCOMPARE(m_boxes->texts, QStringList{MSG5});
    QVERIFY(wizard->isVisible());
    QVERIFY(catcher.opened.isEmpty());

    m_answer = IDYES;
    wizard->button(QWizard::FinishButton)->click();
    QVERIFY(!wizard->isVisible());
    QCOMPARE(wizard->result(), int(QDialog::Accepted));
    // The folder is expected with a closing slash, "/tmp/x" as "/tmp/x/", and exactly once even
    // though Finish was clicked twice.
    if (browse)
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(destination.path() + QLatin1Char('/'))});
    else
        QVERIFY(catcher.opened.isEmpty());
    // The handler is set for the whole process, so it is taken out before the next data row sets
    // its own.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void FrameTest::backAndForwardRules()
{
    auto wizard = NewWizard();
    GoToScanAndWait(wizard.get());
    const int finds = wizard->ScanPage()->FindCount();
    // Selects one row rather than all, so the check after Back can tell a kept selection from one
    // that was made anew.
    wizard->ScanPage()->List()->selectionModel()->select(
        wizard->ScanPage()->List()->model()->index(0, 0), QItemSelectionModel::Select);
    wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_DESTINATION));

    // Back from the destination keeps the list and its selection.
    wizard->button(QWizard::BackButton)->click();
    QCOMPARE(wizard->currentId(), int(PAGE_SCAN));
    // Coming back this way must not start another scan, which would empty the list.
    QVERIFY(!g_hTaskThread.IsRunning());
    QCOMPARE(wizard->ScanPage()->FindCount(), finds);
    QCOMPARE(wizard->ScanPage()->SelectedRows(), QList<int>{0});
    QCOMPARE(Mask(wizard.get()), PSWIZB_BACK | PSWIZB_NEXT);

    // Back from the scan page asks for Back and Next; forward again scans anew.
    wizard->button(QWizard::BackButton)->click();
    QCOMPARE(wizard->currentId(), int(PAGE_FILE_TYPES));
    QCOMPARE(Mask(wizard.get()), PSWIZB_BACK | PSWIZB_NEXT);
    wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_SCAN));
    // Checked before the wait: the old selection is gone as soon as the page is entered again.
    QCOMPARE(wizard->ScanPage()->SelectedCount(), 0);
    QVERIFY(WaitUntil([&] { return ScanComplete(wizard->ScanPage()); }));
    // An equal count shows that the list was emptied first; had the new finds been added to the
    // old, two would have become four.
    QCOMPARE(wizard->ScanPage()->FindCount(), finds);
}

void FrameTest::menuCommands()
{
    auto wizard = NewWizard();
    QAbstractButton* menuButton = wizard->button(QWizard::CustomButton1);
    QVERIFY(menuButton->isVisible());
    QCOMPARE(menuButton->text(), QStringLiteral("Menu..."));
    QVERIFY(menuButton->x() < wizard->button(QWizard::BackButton)->x());
    QStringList texts;
    // Separators have no text of their own, so a dash stands for them and their place in the order
    // is compared too.
    for (QAction* action : wizard->Menu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{QStringLiteral("Check for Updates..."), QStringLiteral("-"),
                                 QStringLiteral("&Help Topics"), QStringLiteral("&About Tarvex Snapmend")}));
}

// The classes with Q_OBJECT are defined in this source file, so the moc output has to be included
// after them.
QTEST_MAIN(FrameTest)
#include "FrameTest.moc"
