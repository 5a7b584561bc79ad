// The whole wizard over a FAT card made by the real tools: live and deleted pictures of
// several types and one damaged JPEG; scan, choose, save, and compare every saved file
// with its original. Then a second save over the first (Yes to All), and an aborted scan.
#include "WizardTestSupport.h"

#include "app/SnapmendApp.h"
#include "engine/DirEntry.h"
#include "display/TypeIcons.h"
#include "app/MessageBox.h"
#include "platform/StopEvent.h"
#include "wizard/RecoveryWizard.h"
#include "wizard/Step1Page.h"
#include "wizard/Step1_2Page.h"
#include "wizard/Step2Page.h"
#include "wizard/ThumbListCtrl.h"
#include "wizard/Step3Page.h"
#include "wizard/Step4Page.h"
#include "wizard/Step5Page.h"
#include "wizard/TaskThread.h"
#include "wizard/ThumbListCtrl.h"
#include "wizard/Wizard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace {

QSet<QByteArray> HashesIn(const QString& folder)
{
    QSet<QByteArray> hashes;
    for (const QString& file : FilesBelow(folder))
        hashes.insert(FileSha256(QDir(folder).filePath(file)));
    return hashes;
}

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void recoverEverythingDecodable();
    void abortedScanKeepsItsFinds();
    void failedWriteEndsTheBatch();
    void linksAndKeptFilesAreCountedApart();
    void stopDuringASaveLeavesNothingHalfWritten();

private:
    std::unique_ptr<CWizard> WalkToScan(const QString& image, const QList<int>& rows);

    QTemporaryDir m_dir;
    QString m_card;
    QSet<QByteArray> m_decodable;   // hashes of the pictures that must come back
    QByteArray m_damaged;
};

void EndToEndTest::initTestCase()
{
    PrepareTypeIcons();
    const QString originals = m_dir.filePath(QStringLiteral("originals"));
    m_card = m_dir.filePath(QStringLiteral("card.img"));
    QString log;
    QDir().mkpath(originals);

    // A JPEG whose frame header claims 3-bit samples: its markers are intact, so it is
    // carved, but no decoder takes it.
    const QString damaged = QDir(originals).filePath(QStringLiteral("BROKEN.JPG"));
    QVERIFY(RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("320x240"),
                                                QStringLiteral("plasma:fractal"), damaged}, &log));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    QVERIFY(frame > 0);
    bytes[frame + 4] = char(3);
    file.seek(0);
    file.write(bytes);
    file.close();
    m_damaged = FileSha256(damaged);

    const QList<CardPicture> pictures = {
        {QStringLiteral("DCIM/IMG_0001.JPG"), QStringLiteral("640x480"), QStringLiteral("plasma:fractal")},
        {QStringLiteral("DCIM/IMG_0002.JPG"), QStringLiteral("800x600"), QStringLiteral("gradient:navy-orange"), true},
        {QStringLiteral("DCIM/LOGO.PNG"), QStringLiteral("120x80"), QStringLiteral("plasma:red-yellow")},
        CardPicture::Made(QStringLiteral("DCIM/BROKEN.JPG"), damaged),
        {QStringLiteral("DCIM/ANIM.GIF"), QStringLiteral("90x60"), QStringLiteral("gradient:green-white"), true},
        {QStringLiteral("DCIM/ICON.BMP"), QStringLiteral("48x48"), QStringLiteral("plasma:blue-white")},
    };
    QVERIFY2(MakeFatImage(m_card, 16384, pictures, originals, &log), qPrintable(log));
    for (const CardPicture& picture : pictures)
        if (picture.madeFile.isEmpty())
            m_decodable.insert(FileSha256(QDir(originals).filePath(QFileInfo(picture.name).fileName())));
}

std::unique_ptr<CWizard> EndToEndTest::WalkToScan(const QString& image, const QList<int>& rows)
{
    std::unique_ptr<CWizard> wizard = CreateRecoveryWizard();
    wizard->show();
    wizard->next();
    CStep1Page* devices = wizard->DevicePage();
    if (!devices->OpenImage(image))
        return nullptr;
    wizard->next();
    CStep1_2Page* types = wizard->FileTypePage();
    for (int row = 0; row < TYPE_ROW_COUNT; ++row)
        types->SetRowChecked(row, rows.contains(row));
    wizard->next();
    return wizard;
}

void EndToEndTest::recoverEverythingDecodable()
{
    CSnapmendApp app;
    CMessageBoxRecorder boxes([](const QString&, uint32_t style) {
        return (style & MB_YESTOALLNO) ? IDYESTOALL : IDNO;
    });
    auto wizard = WalkToScan(m_card, {ROW_BMP, ROW_GIF, ROW_JPG, ROW_PNG});
    QVERIFY(wizard);
    CStep2Page* scan = wizard->ScanPage();
    QCOMPARE(wizard->currentId(), int(PAGE_SCAN));
    QVERIFY(WaitUntil([&] { return ScanComplete(scan); }, 120000));
    QCoreApplication::processEvents();

    // Five decodable pictures, live and deleted; the damaged JPEG is not listed.
    for (int row = 0; row < scan->FindCount(); ++row)
        qInfo() << "listed" << QString::fromStdString(scan->Find(row)->GetName()) << scan->Find(row)->m_nSize;
    QCOMPARE(scan->FindCount(), m_decodable.size());
    QCOMPARE(int(scan->m_nFound), scan->FindCount());
    // Each thumbnail carries the picture's name on the card; its tooltip, the folder and
    // whether it was deleted.
    QStringList labels, deletedTips;
    for (int row = 0; row < scan->FindCount(); ++row) {
        const QModelIndex index = scan->List()->model()->index(row, 0);
        labels << index.data(Qt::DisplayRole).toString();
        const QString tip = index.data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("DCIM/")), qPrintable(tip));
        if (tip.contains(QStringLiteral("\nDeleted\n")))
            deletedTips << labels.last();
    }
    labels.sort();
    deletedTips.sort();
    // The deleted 8.3 names have lost their first character.
    QCOMPARE(labels, QStringList({QStringLiteral("ICON.BMP"), QStringLiteral("IMG_0001.JPG"),
                                  QStringLiteral("LOGO.PNG"), QStringLiteral("_MG_0002.JPG"),
                                  QStringLiteral("_NIM.GIF")}));
    QCOMPARE(deletedTips, QStringList({QStringLiteral("_MG_0002.JPG"), QStringLiteral("_NIM.GIF")}));
    QCOMPARE(scan->FoundCounter()->text(), QString::number(scan->FindCount()));
    QVERIFY(scan->SelectAllBox()->isVisible());
    QCOMPARE(wizard->ButtonMask(), PSWIZB_BACK | PSWIZB_NEXT);

    scan->SelectAllBox()->click();
    QCOMPARE(scan->SelectedCount(), scan->FindCount());
    wizard->next();
    QTemporaryDir destination;
    wizard->DestinationPage()->SetFolder(destination.path());
    wizard->next();
    QVERIFY(WaitUntil([&] { return wizard->SavePage()->m_bTaskDone.load(); }, 120000));
    QCoreApplication::processEvents();
    QCOMPARE(wizard->SavePage()->BatchCounter()->text(), QStringLiteral("%1/%1").arg(m_decodable.size()));
    wizard->next();
    QCOMPARE(wizard->CompletionPage()->ResultText()->text(), QStringLiteral("Recovered %1 pictures").arg(m_decodable.size()));

    // Every saved file is byte for byte one of the originals, and every original is back.
    QCOMPARE(HashesIn(destination.path()), m_decodable);
    QVERIFY(!HashesIn(destination.path()).contains(m_damaged));
    QVERIFY(boxes.texts.isEmpty());

    // Again into the same folder: one question, answered Yes to All, replaces them all.
    wizard->back();                                           // the save page
    wizard->button(QWizard::BackButton)->click();             // the destination page
    QCOMPARE(wizard->currentId(), int(PAGE_DESTINATION));
    wizard->next();
    QVERIFY(WaitUntil([&] { return wizard->SavePage()->m_bTaskDone.load(); }, 120000));
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(boxes.texts[0].startsWith(QStringLiteral("This folder already contains a file called '")));
    QCOMPARE(wizard->SavePage()->m_nSaved.load(), m_decodable.size());
    QCOMPARE(HashesIn(destination.path()), m_decodable);
    QCOMPARE(FilesBelow(destination.path()).size(), m_decodable.size());
}

void EndToEndTest::abortedScanKeepsItsFinds()
{
    // A card big enough that the sweep is still running when the first find has come.
    const QString big = m_dir.filePath(QStringLiteral("big.img"));
    QString log;
    QVERIFY2(MakeFatImage(big, 1024 * 1024,
                          {{QStringLiteral("DCIM/A.JPG"), QStringLiteral("320x240"), QStringLiteral("plasma:fractal")},
                           {QStringLiteral("DCIM/B.JPG"), QStringLiteral("320x240"), QStringLiteral("plasma:fractal")}},
                          m_dir.filePath(QStringLiteral("big-originals")), &log),
             qPrintable(log));
    CSnapmendApp app;
    CMessageBoxRecorder boxes([](const QString&, uint32_t) { return IDYES; });
    auto wizard = WalkToScan(big, {ROW_JPG});
    QVERIFY(wizard);
    CStep2Page* scan = wizard->ScanPage();
    QVERIFY(WaitUntil([&] { return scan->FindCount() >= 1 || scan->m_bTaskDone; }, 60000));
    const bool stoppedMidway = !scan->m_bTaskDone;
    qInfo() << "stopped while the scan ran:" << stoppedMidway;

    wizard->reject();   // "Abort current operation?" -> Yes
    QCoreApplication::processEvents();
    QVERIFY(!g_hTaskThread.IsRunning());
    QVERIFY(scan->m_bTaskDone);
    QVERIFY(wizard->isVisible());
    QVERIFY(scan->FindCount() >= 1);
    QCOMPARE(wizard->ButtonMask(), PSWIZB_BACK | PSWIZB_NEXT);
    QVERIFY(wizard->button(QWizard::BackButton)->isEnabled());
    QVERIFY(wizard->button(QWizard::NextButton)->isEnabled());
    if (stoppedMidway) {
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("Abort current operation?")});
        QVERIFY(scan->UnitCounter()->text() != QStringLiteral("%1/%1").arg(scan->Driver()->m_nLastUnit));
    }
    // The thumbnails of the finds made so far still come in, each in its place.
    QVERIFY(WaitUntil([&] { return scan->PendingThumbnails() == 0; }, 60000));
    QCoreApplication::processEvents();
    for (int row = 0; row < scan->TotalFindCount(); ++row)
        QVERIFY(scan->Model()->Item(row)->bMade);
    // The finds can be taken on as after a full scan.
    scan->OnSelectAll();
    wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_DESTINATION));
}

void EndToEndTest::failedWriteEndsTheBatch()
{
    CSnapmendApp app;
    CMessageBoxRecorder boxes([](const QString&, uint32_t) { return IDOK; });
    auto wizard = WalkToScan(m_card, {ROW_BMP, ROW_GIF, ROW_JPG, ROW_PNG});
    QVERIFY(wizard);
    QVERIFY(WaitUntil([&] { return ScanComplete(wizard->ScanPage()); }, 120000));
    wizard->ScanPage()->OnSelectAll();
    wizard->next();
    QTemporaryDir destination;
    wizard->DestinationPage()->SetFolder(destination.path());

    // The disk refuses every byte past 8 KB of a file, as a full disk would: the first
    // find (a large JPEG) fails, the error is shown, and nothing after it is saved.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit original {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit limited = original;
    limited.rlim_cur = 8 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto restore = qScopeGuard([&] { setrlimit(RLIMIT_FSIZE, &original); });
    wizard->next();
    QVERIFY(WaitUntil([&] { return wizard->SavePage()->m_bTaskDone.load(); }, 120000));
    restore.dismiss();
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &original), 0);

    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(boxes.styles[0], uint32_t(MB_OK | MB_ICONERROR));
    QVERIFY2(boxes.texts[0].contains(QStringLiteral("IMG_0001.JPG")), qPrintable(boxes.texts[0]));
    QCOMPARE(wizard->SavePage()->m_nSaved.load(), 0);
    QCOMPARE(wizard->SavePage()->m_nNotSaved.load(), 1);
    // Nothing of the refused file is left: not under its name, not as a ".part".
    QCOMPARE(FilesBelow(destination.path()), QStringList{});
    QCoreApplication::processEvents();
    QCOMPARE(wizard->ButtonMask(), PSWIZB_BACK | PSWIZB_NEXT);
    wizard->next();
    QCOMPARE(wizard->CompletionPage()->ResultText()->text(), QStringLiteral("Recovered 0 pictures"));
    QCOMPARE(wizard->CompletionPage()->DetailText()->text(), QStringLiteral("1 could not be saved"));
}

// A link planted under one find's name and an existing file under another's (answered
// No): the link is reported and left alone, nothing outside the folder changes, and the
// page counts saved, kept and not saved apart; the completion page says so.
void EndToEndTest::linksAndKeptFilesAreCountedApart()
{
    CSnapmendApp app;
    CMessageBoxRecorder boxes([](const QString&, uint32_t style) { return (style & MB_YESTOALLNO) ? IDNO : IDOK; });
    auto wizard = WalkToScan(m_card, {ROW_BMP, ROW_GIF, ROW_JPG, ROW_PNG});
    QVERIFY(wizard);
    CStep2Page* scan = wizard->ScanPage();
    QVERIFY(WaitUntil([&] { return ScanComplete(scan); }, 120000));
    QVERIFY(scan->FindCount() >= 3);
    const QString linkedName = QString::fromStdString(scan->Find(0)->GetName());
    const QString existingName = QString::fromStdString(scan->Find(1)->GetName());
    // Where they go below the destination.
    const QString linked = QString::fromStdString(scan->Find(0)->GetFolderBelowRoot()) + linkedName;
    const QString existing = QString::fromStdString(scan->Find(1)->GetFolderBelowRoot()) + existingName;
    scan->OnSelectAll();
    wizard->next();

    QTemporaryDir root;
    const QString destination = root.filePath(QStringLiteral("save"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(destination) && QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(QFileInfo(destination + QLatin1Char('/') + linked).path()));
    QVERIFY(QDir().mkpath(QFileInfo(destination + QLatin1Char('/') + existing).path()));
    QFile victim(outside + QStringLiteral("/victim"));
    QVERIFY(victim.open(QIODevice::WriteOnly) && victim.write("victim") == 6);
    victim.close();
    const QString victimPath = QDir(QFileInfo(destination + QLatin1Char('/') + linked).path()).relativeFilePath(outside + QStringLiteral("/victim"));
    QVERIFY(QFile::link(victimPath, destination + QLatin1Char('/') + linked));
    QFile old(destination + QLatin1Char('/') + existing);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();

    wizard->DestinationPage()->SetFolder(destination);
    wizard->next();
    QVERIFY(WaitUntil([&] { return wizard->SavePage()->m_bTaskDone.load(); }, 120000));
    QCoreApplication::processEvents();

    QCOMPARE(boxes.texts.size(), 2);
    QCOMPARE(boxes.texts[0], QStringLiteral("This folder already contains a symbolic link called '%1', not a file. "
                                            "It was left as it is, and the find was not saved.")
                                 .arg(linkedName));
    QCOMPARE(boxes.styles[0], uint32_t(MB_OK | MB_ICONEXCLAMATION));
    QVERIFY(boxes.texts[1].startsWith(QStringLiteral("This folder already contains a file called '%1'").arg(existingName)));
    QCOMPARE(wizard->SavePage()->m_nSaved.load(), scan->FindCount() - 2);
    QCOMPARE(wizard->SavePage()->m_nKept.load(), 1);
    QCOMPARE(wizard->SavePage()->m_nNotSaved.load(), 1);

    const std::filesystem::path link = QFile::encodeName(destination + QLatin1Char('/') + linked).toStdString();
    QVERIFY(std::filesystem::is_symlink(link));
    QCOMPARE(std::filesystem::read_symlink(link).string(), victimPath.toStdString());
    QCOMPARE(FileSha256(outside + QStringLiteral("/victim")),
             QCryptographicHash::hash("victim", QCryptographicHash::Sha256).toHex());
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("victim")});
    QFile kept(destination + QLatin1Char('/') + existing);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old"));
    QVERIFY(FilesBelow(destination).filter(QStringLiteral(".part")).isEmpty());

    wizard->next();
    QCOMPARE(wizard->CompletionPage()->ResultText()->text(),
             QStringLiteral("Recovered %1 pictures").arg(scan->FindCount() - 2));
    QCOMPARE(wizard->CompletionPage()->DetailText()->text(),
             QStringLiteral("1 already in the folder were kept\n1 could not be saved"));
    QVERIFY(wizard->CompletionPage()->DetailText()->isVisibleTo(wizard->CompletionPage()));
}

// The stop comes while the third find is being saved (right after its overwrite question
// was answered Yes): the file it was to replace stays as it was, no ".part" is left, no
// later find is saved, and only the two finds before it count.
void EndToEndTest::stopDuringASaveLeavesNothingHalfWritten()
{
    CSnapmendApp app;
    CMessageBoxRecorder boxes([](const QString&, uint32_t style) {
        if (style & MB_YESTOALLNO)
            g_hStopEvent.Signal();
        return IDYES;
    });
    auto wizard = WalkToScan(m_card, {ROW_BMP, ROW_GIF, ROW_JPG, ROW_PNG});
    QVERIFY(wizard);
    CStep2Page* scan = wizard->ScanPage();
    QVERIFY(WaitUntil([&] { return ScanComplete(scan); }, 120000));
    QVERIFY(scan->FindCount() >= 4);
    QStringList names;   // where each find goes below the destination
    for (int row = 0; row < scan->FindCount(); ++row)
        names << QString::fromStdString(scan->Find(row)->GetFolderBelowRoot() + scan->Find(row)->GetName());
    scan->OnSelectAll();
    wizard->next();
    QTemporaryDir destination;
    QVERIFY(QDir().mkpath(QFileInfo(destination.filePath(names[2])).path()));
    QFile old(destination.filePath(names[2]));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    wizard->DestinationPage()->SetFolder(destination.path());
    wizard->next();
    QVERIFY(WaitUntil([&] { return wizard->SavePage()->m_bTaskDone.load(); }, 120000));

    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(wizard->SavePage()->m_nSaved.load(), 2);
    QCOMPARE(wizard->SavePage()->m_nKept.load(), 0);
    QCOMPARE(wizard->SavePage()->m_nNotSaved.load(), 0);
    QStringList wanted = names.mid(0, 3);
    wanted.sort();
    QStringList saved = FilesBelow(destination.path());
    saved.sort();
    QCOMPARE(saved, wanted);
    QFile kept(destination.filePath(names[2]));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old"));
    QVERIFY(m_decodable.contains(FileSha256(destination.filePath(names[0]))));
    QVERIFY(m_decodable.contains(FileSha256(destination.filePath(names[1]))));
    QCoreApplication::processEvents();
    wizard->next();
    QCOMPARE(wizard->CompletionPage()->ResultText()->text(), QStringLiteral("Recovered 2 pictures"));
    QVERIFY(wizard->CompletionPage()->DetailText()->text().isEmpty());
}

QTEST_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
