// The scan page over FAT cards made by the real tools: thumbnails made beside the sweep
// without a byte written to the temporary folder (video and Photoshop finds included),
// the filters and orders of the list, and "Select all" and the save acting on the finds
// shown.
#include "WizardTestSupport.h"

#include "app/MessageBox.h"
#include "app/SnapmendApp.h"
#include "display/ThumbnailPool.h"
#include "display/TypeIcons.h"
#include "engine/DirEntry.h"
#include "wizard/FindFilter.h"
#include "wizard/FindFilterBar.h"
#include "wizard/RecoveryWizard.h"
#include "wizard/Step1Page.h"
#include "wizard/Step1_2Page.h"
#include "wizard/Step2Page.h"
#include "wizard/Step3Page.h"
#include "wizard/Step4Page.h"
#include "wizard/ThumbListCtrl.h"
#include "wizard/Wizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Watches a folder and every folder below it for names that appear in them.
class CFolderWatch {
public:
    explicit CFolderWatch(const QString& root) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        Add(root);
        QDirIterator below(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (below.hasNext())
            Add(below.next());
    }
    ~CFolderWatch() { ::close(m_fd); }
    bool Ok() const { return m_fd >= 0 && m_bAdded; }
    // The names created, written or moved in since the start.
    QStringList Appeared()
    {
        QStringList names;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                names << QString::fromUtf8(event->len ? event->name : "?");
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    void Add(const QString& folder)
    {
        m_bAdded = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                     IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE) >= 0 && (m_bAdded || true);
    }
    int m_fd;
    bool m_bAdded = false;
};

std::unique_ptr<CFSFile> Entry(const char* name, FileTypeCode type, uint64_t size, uint32_t status, int64_t modified)
{
    auto entry = std::make_unique<CFSFile>();
    entry->m_strName = name;
    entry->m_nTypeCode = type;
    entry->m_nSize = size;
    entry->m_nStatus = status;
    entry->m_tModified = modified;
    return entry;
}

} // namespace

class ScanPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void thumbnailsWithoutTemporaryFiles();
    void filtersAndOrders_data();
    void filtersAndOrders();
    void statusFilterKnowsEachKindOfFind_data();
    void statusFilterKnowsEachKindOfFind();
    void selectAllAndSaveActOnShownFinds();

private:
    std::unique_ptr<CWizard> WalkToScan(const QList<int>& rows);

    QTemporaryDir m_dir;
    QString m_temp;   // the TMPDIR of this process
    QString m_card;
    QString m_originals;
};

void ScanPageTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A temporary folder of our own, watched while the scans run.
    m_temp = m_dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(m_temp));
    qputenv("TMPDIR", QFile::encodeName(m_temp));
    QCOMPARE(QDir(QDir::tempPath()).canonicalPath(), QDir(m_temp).canonicalPath());
    PrepareTypeIcons();

    m_originals = m_dir.filePath(QStringLiteral("originals"));
    QVERIFY(QDir().mkpath(m_originals));
    const QString media = m_dir.filePath(QStringLiteral("media"));
    QVERIFY(QDir().mkpath(media));
    QString log;
    const QString clip = QDir(media).filePath(QStringLiteral("CLIP.MP4"));
    QVERIFY2(RunTool(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t", "2", "-pix_fmt",
                      "yuv420p", "-c:v", "libx264", "-movflags", "+faststart", clip},
                     &log),
             qPrintable(log));
    const QString layers = QDir(media).filePath(QStringLiteral("ART.PSD"));
    QVERIFY2(RunTool(QStringLiteral("convert"), {"-size", "400x200", "plasma:fractal", layers}, &log), qPrintable(log));
    // Photos with the dates their cameras wrote, out of the order of the card.
    const QString early = QDir(media).filePath(QStringLiteral("EARLY.JPG"));
    const QString late = QDir(media).filePath(QStringLiteral("LATE.JPG"));
    QVERIFY2(RunTool(QStringLiteral("convert"), {"-size", "1600x1200", "plasma:fractal", "-quality", "85", late}, &log),
             qPrintable(log));
    QVERIFY2(RunTool(QStringLiteral("convert"), {"-size", "640x480", "gradient:navy-orange", early}, &log),
             qPrintable(log));
    QVERIFY2(RunTool(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-DateTimeOriginal=2021:03:04 05:06:07", late},
                     &log),
             qPrintable(log));
    QVERIFY2(RunTool(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-DateTimeOriginal=2019:01:02 03:04:05", early},
                     &log),
             qPrintable(log));

    m_card = m_dir.filePath(QStringLiteral("card.img"));
    const QList<CardPicture> pictures = {
        CardPicture::Made(QStringLiteral("DCIM/LATE.JPG"), late),
        CardPicture::Made(QStringLiteral("DCIM/CLIP.MP4"), clip),
        {QStringLiteral("DCIM/SMALL.PNG"), QStringLiteral("64x48"), QStringLiteral("plasma:red-yellow")},
        CardPicture::Made(QStringLiteral("DCIM/ART.PSD"), layers),
        CardPicture::Made(QStringLiteral("DCIM/EARLY.JPG"), early, true),
        {QStringLiteral("DCIM/WIDE.PNG"), QStringLiteral("800x300"), QStringLiteral("gradient:green-white")},
    };
    QVERIFY2(MakeFatImage(m_card, 16384, pictures, m_originals, &log), qPrintable(log));
}

std::unique_ptr<CWizard> ScanPageTest::WalkToScan(const QList<int>& rows)
{
    std::unique_ptr<CWizard> wizard = CreateRecoveryWizard();
    wizard->show();
    wizard->next();
    if (!wizard->DevicePage()->OpenImage(m_card))
        return nullptr;
    wizard->next();
    for (int row = 0; row < TYPE_ROW_COUNT; ++row)
        wizard->FileTypePage()->SetRowChecked(row, rows.contains(row));
    wizard->next();
    return wizard;
}

// A scan of a card with a video and a Photoshop file makes their thumbnails in memory:
// not one name appears in the temporary folder (or a folder below it) while it runs.
void ScanPageTest::thumbnailsWithoutTemporaryFiles()
{
    CSnapmendApp app;
    CFolderWatch watch(m_temp);
    QVERIFY(watch.Ok());

    auto wizard = WalkToScan({ROW_JPG, ROW_PNG, ROW_PSD, ROW_MP4});
    QVERIFY(wizard);
    CStep2Page* scan = wizard->ScanPage();
    QVERIFY(WaitUntil([&] { return ScanComplete(scan); }, 120000));
    const QStringList appeared = watch.Appeared();
    QVERIFY2(appeared.isEmpty(), qPrintable(appeared.join(QLatin1Char(' '))));

    // Every find is listed, and the video and the PSD have pictures of their own.
    QCOMPARE(scan->FindCount(), 6);
    QCOMPARE(int(scan->m_nFound), 6);
    QCOMPARE(scan->FoundCounter()->text(), QStringLiteral("6"));
    int pictured = 0;
    for (int row = 0; row < scan->TotalFindCount(); ++row) {
        const CFindItem* item = scan->Model()->Item(row);
        QVERIFY(item->bMade);
        const FileTypeCode type = item->entry->m_nTypeCode;
        if (type == FT_MP4 || type == FT_PSD) {
            QVERIFY2(item->entry->m_bPreviewable, item->entry->m_strName.c_str());
            const QPixmap shown = scan->Model()->index(row).data(Qt::DecorationRole).value<QPixmap>();
            QCOMPARE(shown.size(), QSize(100, 90));
            ++pictured;
        }
    }
    QCOMPARE(pictured, 2);
}

// A table of finds, some with Exif dates and sizes, some without, filtered and ordered.
void ScanPageTest::filtersAndOrders_data()
{
    QTest::addColumn<int>("family");   // TypeFamily; None for all
    QTest::addColumn<int>("type");     // FT_NONE for all
    QTest::addColumn<qulonglong>("minSize");
    QTest::addColumn<int>("minWidth");
    QTest::addColumn<int>("minHeight");
    QTest::addColumn<int>("status");   // -1 for all
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("shown");

    const int all = int(TypeFamily::None);
    QTest::newRow("everything by position") << all << int(FT_NONE) << 0ULL << 0 << 0 << -1 << int(FindOrder::Position)
                                            << QStringList{"IMAGE_2.JPG", "IMAGE_10.JPG", "IMAGE_3.PNG", "IMAGE_4.MP4",
                                                           "IMAGE_5.CR2", "IMAGE_6.JPG", "pending.JPG"};
    QTest::newRow("names in numeric order") << all << int(FT_NONE) << 0ULL << 0 << 0 << -1 << int(FindOrder::Name)
                                            << QStringList{"IMAGE_2.JPG", "IMAGE_3.PNG", "IMAGE_4.MP4", "IMAGE_5.CR2",
                                                           "IMAGE_6.JPG", "IMAGE_10.JPG", "pending.JPG"};
    QTest::newRow("size") << all << int(FT_NONE) << 0ULL << 0 << 0 << -1 << int(FindOrder::Size)
                          << QStringList{"IMAGE_3.PNG", "pending.JPG", "IMAGE_6.JPG", "IMAGE_2.JPG", "IMAGE_10.JPG",
                                         "IMAGE_5.CR2", "IMAGE_4.MP4"};
    QTest::newRow("type") << all << int(FT_NONE) << 0ULL << 0 << 0 << -1 << int(FindOrder::Type)
                          << QStringList{"IMAGE_5.CR2", "IMAGE_2.JPG", "IMAGE_10.JPG", "IMAGE_6.JPG", "pending.JPG",
                                         "IMAGE_4.MP4", "IMAGE_3.PNG"};
    // Exif dates first, then the file system's time of a file known by name; carved
    // finds without a date last, in their order on the disk.
    QTest::newRow("date taken") << all << int(FT_NONE) << 0ULL << 0 << 0 << -1 << int(FindOrder::DateTaken)
                                << QStringList{"IMAGE_5.CR2", "IMAGE_10.JPG", "IMAGE_6.JPG", "IMAGE_2.JPG",
                                               "IMAGE_3.PNG", "IMAGE_4.MP4", "pending.JPG"};
    QTest::newRow("pictures only") << int(TypeFamily::Picture) << int(FT_NONE) << 0ULL << 0 << 0 << -1
                                   << int(FindOrder::Position)
                                   << QStringList{"IMAGE_2.JPG", "IMAGE_10.JPG", "IMAGE_3.PNG", "IMAGE_6.JPG", "pending.JPG"};
    QTest::newRow("camera raw") << int(TypeFamily::CameraRaw) << int(FT_NONE) << 0ULL << 0 << 0 << -1
                                << int(FindOrder::Position) << QStringList{"IMAGE_5.CR2"};
    QTest::newRow("one type") << all << int(FT_JPG) << 0ULL << 0 << 0 << -1 << int(FindOrder::Position)
                              << QStringList{"IMAGE_2.JPG", "IMAGE_10.JPG", "IMAGE_6.JPG", "pending.JPG"};
    QTest::newRow("hides small previews") << all << int(FT_NONE) << 100'000ULL << 0 << 0 << -1 << int(FindOrder::Position)
                                          << QStringList{"IMAGE_2.JPG", "IMAGE_10.JPG", "IMAGE_4.MP4", "IMAGE_5.CR2"};
    // Dimensions: a video has none to pass with; a find still pending passes until known.
    QTest::newRow("at least 1000 x 700") << all << int(FT_NONE) << 0ULL << 1000 << 700 << -1 << int(FindOrder::Position)
                                         << QStringList{"IMAGE_2.JPG", "IMAGE_5.CR2", "pending.JPG"};
    QTest::newRow("at least 1000 wide") << all << int(FT_NONE) << 0ULL << 1000 << 0 << -1 << int(FindOrder::Position)
                                        << QStringList{"IMAGE_2.JPG", "IMAGE_10.JPG", "IMAGE_5.CR2", "pending.JPG"};
    QTest::newRow("existing") << all << int(FT_NONE) << 0ULL << 0 << 0 << int(FindStatus::Existing)
                              << int(FindOrder::Position) << QStringList{"IMAGE_6.JPG"};
    QTest::newRow("carved jpegs by date") << all << int(FT_JPG) << 0ULL << 0 << 0 << int(FindStatus::Carved)
                                          << int(FindOrder::DateTaken)
                                          << QStringList{"IMAGE_10.JPG", "IMAGE_2.JPG", "pending.JPG"};
}

void ScanPageTest::filtersAndOrders()
{
    QFETCH(int, family);
    QFETCH(int, type);
    QFETCH(qulonglong, minSize);
    QFETCH(int, minWidth);
    QFETCH(int, minHeight);
    QFETCH(int, status);
    QFETCH(int, order);
    QFETCH(QStringList, shown);

    // name, type, size, status, file-system time; then picture size and Exif date.
    std::vector<std::unique_ptr<CFSFile>> entries;
    entries.push_back(Entry("IMAGE_2.JPG", FT_JPG, 2'000'000, FILE_STATUS_EXCELLENT, 1'700'000'000));
    entries.push_back(Entry("IMAGE_10.JPG", FT_JPG, 3'000'000, FILE_STATUS_EXCELLENT, 1'700'000'000));
    entries.push_back(Entry("IMAGE_3.PNG", FT_PNG, 4'000, FILE_STATUS_EXCELLENT, 1'700'000'000));
    entries.push_back(Entry("IMAGE_4.MP4", FT_MP4, 50'000'000, FILE_STATUS_EXCELLENT, 1'700'000'000));
    entries.push_back(Entry("IMAGE_5.CR2", FT_CR2, 20'000'000, FILE_STATUS_EXCELLENT, 1'700'000'000));
    entries.push_back(Entry("IMAGE_6.JPG", FT_JPG, 60'000, FILE_STATUS_EXIST, 1'500'000'000));
    entries.push_back(Entry("pending.JPG", FT_JPG, 9'000, FILE_STATUS_EXCELLENT, 1'700'000'000));
    std::vector<std::pair<uint64_t, CDirEntry*>> finds;
    for (size_t i = 0; i < entries.size(); ++i)
        finds.emplace_back(uint64_t(i + 1), entries[i].get());

    CThumbListModel model;
    model.Append(finds);
    const auto made = [&](uint64_t id, QSize size, std::optional<int64_t> date) {
        CThumbnailResult result;
        result.id = id;
        result.thumbnail = QByteArray("jpeg");
        result.pictureSize = size;
        result.dateTaken = date;
        QVERIFY(model.Apply(result));
    };
    made(1, QSize(4000, 3000), 1'600'000'000);   // taken in 2020
    made(2, QSize(1200, 600), 1'400'000'000);    // 2014
    made(3, QSize(64, 48), std::nullopt);        // no Exif
    made(4, QSize(), std::nullopt);              // a video: no picture size
    made(5, QSize(5000, 3000), 1'300'000'000);   // 2011
    made(6, QSize(800, 600), std::nullopt);      // known by name: its own time (2017)
    // 7 still pending.

    CFindFilterModel filter;
    filter.setSourceModel(&model);
    CFindCriteria criteria;
    criteria.family = TypeFamily(family);
    criteria.type = FileTypeCode(type);
    criteria.minSize = minSize;
    criteria.minWidth = minWidth;
    criteria.minHeight = minHeight;
    if (status >= 0)
        criteria.status = FindStatus(status);
    filter.SetCriteria(criteria);
    filter.SetOrder(FindOrder(order));
    QStringList names;
    for (int row = 0; row < filter.rowCount(); ++row)
        names << filter.index(row, 0).data(Qt::DisplayRole).toString();
    QCOMPARE(names, shown);
}

// Files known by name are existing or deleted; every carving grade counts as carved.
void ScanPageTest::statusFilterKnowsEachKindOfFind_data()
{
    QTest::addColumn<uint>("entryStatus");
    QTest::addColumn<int>("shownUnder");
    QTest::newRow("live file") << uint(FILE_STATUS_EXIST) << int(FindStatus::Existing);
    QTest::newRow("deleted file") << uint(FILE_STATUS_DELETED) << int(FindStatus::Deleted);
    QTest::newRow("carved, excellent") << uint(FILE_STATUS_EXCELLENT) << int(FindStatus::Carved);
    QTest::newRow("carved, poor") << uint(FILE_STATUS_POOR) << int(FindStatus::Carved);
}

void ScanPageTest::statusFilterKnowsEachKindOfFind()
{
    QFETCH(uint, entryStatus);
    QFETCH(int, shownUnder);
    const std::unique_ptr<CFSFile> entry = Entry("DSC00001.JPG", FT_JPG, 1'000, entryStatus, 1'500'000'000);
    CThumbListModel model;
    model.Append({{1, entry.get()}});
    CFindFilterModel filter;
    filter.setSourceModel(&model);
    for (const FindStatus status : {FindStatus::Existing, FindStatus::Deleted, FindStatus::Carved}) {
        CFindCriteria criteria;
        criteria.status = status;
        filter.SetCriteria(criteria);
        QCOMPARE(filter.rowCount(), int(status) == shownUnder ? 1 : 0);
    }
}

// With a filter on, "Select all" and Invert Selection reach only the finds shown, the
// counter says how many are shown of how many, and the save page saves just those.
void ScanPageTest::selectAllAndSaveActOnShownFinds()
{
    CSnapmendApp app;
    CMessageBoxRecorder boxes([](const QString&, uint32_t) { return IDNO; });
    auto wizard = WalkToScan({ROW_JPG, ROW_PNG, ROW_PSD, ROW_MP4});
    QVERIFY(wizard);
    CStep2Page* scan = wizard->ScanPage();
    QVERIFY(WaitUntil([&] { return ScanComplete(scan); }, 120000));
    QCOMPARE(scan->TotalFindCount(), 6);

    CFindFilterBar* bar = scan->FilterBar();
    bar->TypeBox()->setCurrentIndex(bar->TypeBox()->findText(QStringLiteral("    PNG")));
    QCOMPARE(scan->FindCount(), 2);
    QCOMPARE(scan->FoundCounter()->text(), QStringLiteral("2 shown of 6 found"));
    // Invert on the PNGs: both selected, nothing hidden with them.
    scan->OnInvertSelection();
    QCOMPARE(scan->SelectedCount(), 2);
    scan->List()->clearSelection();

    // The wide PNG alone is at least 500 pixels wide.
    bar->WidthBox()->setValue(500);
    QCOMPARE(scan->FindCount(), 1);
    bar->WidthBox()->setValue(0);
    bar->TypeBox()->setCurrentIndex(bar->TypeBox()->findText(QStringLiteral("    JPG")));
    QCOMPARE(scan->FindCount(), 2);
    // By the date taken, the early photo (a deleted file's bytes) comes first.
    bar->OrderBox()->setCurrentIndex(bar->OrderBox()->findData(int(FindOrder::DateTaken)));
    const QString first = QString::fromStdString(scan->Find(0)->GetName());
    bar->OrderBox()->setCurrentIndex(bar->OrderBox()->findData(int(FindOrder::Position)));
    QVERIFY(first != QString::fromStdString(scan->Find(0)->GetName()));

    scan->SelectAllBox()->click();
    QCOMPARE(scan->SelectedCount(), 2);
    wizard->next();
    QTemporaryDir destination;
    wizard->DestinationPage()->SetFolder(destination.path());
    wizard->next();
    QVERIFY(WaitUntil([&] { return wizard->SavePage()->m_bTaskDone.load(); }, 120000));
    QSet<QByteArray> saved, wanted;
    for (const QString& file : FilesBelow(destination.path()))   // files known by name keep their folders
        saved.insert(FileSha256(QDir(destination.path()).filePath(file)));
    for (const char* name : {"LATE.JPG", "EARLY.JPG"})
        wanted.insert(FileSha256(QDir(m_dir.filePath(QStringLiteral("media"))).filePath(QLatin1String(name))));
    QCOMPARE(saved, wanted);
}

QTEST_MAIN(ScanPageTest)
#include "ScanPageTest.moc"
