/*
 * Shows the application's volumes, drives and disk images in a grouped tree and has the chosen one
 * opened before the wizard moves on. Rows hold plain pointers to drivers that the application
 * owns, so a refresh clears the tree before those lists are rebuilt and fills it again afterwards.
 * A udisks2 report travels from the socket notifier through a settling timer to OnDevicesChanged,
 * which rebuilds the list or marks it stale for later. validatePage opens a deferred device on a
 * worker thread, then puts the opened driver into both the application's list and the row.
 */
#include "wizard/Step1Page.h"

#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/SnapmendApp.h"
#include "app/Translate.h"
#include "platform/DeviceAccess.h"
#include "platform/UDisks2.h"
#include "sources/DeviceLists.h"
#include "wizard/Artwork.h"
#include "wizard/DestinationCheck.h"
#include "wizard/Wizard.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <thread>

namespace {

enum {
    IDC_DEVICE_LIST = 1004,
    IDC_AVAILABLE = 1034,
    IDC_NOTE_FRAME = 1049,
    IDC_NOTE = 1035,
    IDC_NOTE_PLUG = 1036,
    IDC_NOTE_REFRESH = 1037,
    IDC_NOTE_READER = 1038,
    IDC_REFRESH = 1005,
    IDC_ADD_IMAGE = 1106,
    IDC_NO_DEVICES = 1107,
};

// Device rows carry their driver under ROLE_DRIVER and group headers carry only ROLE_GROUP, which
// is how the selection lookups tell the two apart.
enum { ROLE_DRIVER = Qt::UserRole + 1, ROLE_GROUP };

// udisks2 reports a card in several steps (drive, block, partitions, then their file
// systems once probed): the list is rebuilt once they have settled.
constexpr int CHANGE_SETTLE_MS = 400;

// Runs work on a thread of its own while this thread keeps the window painted (user
// input waits), and returns when the work is done.
template <class Work>
void RunBesideTheWindow(Work work)
{
    QEventLoop loop;
    std::thread worker([&] {
        work();
        // The quit is queued to the thread that owns the loop, so it is handled only once exec
        // runs. Work that finishes before exec starts therefore still ends the loop instead of
        // leaving it waiting for ever.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // Held-back user input keeps a second click on Next from re-entering the caller while the
    // worker writes to its variables. Timers and socket notifiers are still served here, which is
    // why validatePage sets m_bOpening.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker may still be returning from its last call when the loop ends. Joining waits for
    // that, and a std::thread destroyed while joinable would terminate the program.
    worker.join();
}

CLogicalDriver* RowDriver(const QTreeWidgetItem* row)
{
    // A group header has nothing stored under ROLE_DRIVER; the empty variant converts to a null
    // pointer.
    return static_cast<CLogicalDriver*>(row->data(0, ROLE_DRIVER).value<void*>());
}

// Null gives an empty path, which FillDeviceList takes as no preference.
QString DriverPath(const CLogicalDriver* driver)
{
    return driver ? QString::fromStdString(driver->m_strDevicePath) : QString();
}

QLabel* NoteText(QWidget* parent, const char* text, int id)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    SetControlId(label, id);
    return label;
}

} // namespace

CStep1Page::CStep1Page(QWidget* parent)
    : CWizardPageBase(IDD, parent)
{
    setTitle(LoadLangQString("IDS_PAGE1_HEADERTITLE", QStringLiteral("Select the storage device to be scanned")));
    setSubTitle(LoadLangQString("IDS_PAGE1_HEADERSUBTITLE",
        QStringLiteral("Recoverable pictures will be found on the selected storage device. To continue, select the "
                       "storage device and click 'Next'.")));

    auto* available = new QLabel(QStringLiteral("Available devices"), this);
    SetControlId(available, IDC_AVAILABLE);
    available->hide();

    m_pList = new QTreeWidget(this);
    SetControlId(m_pList, IDC_DEVICE_LIST);
    m_pList->setColumnCount(3);
    m_pList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("FileSystem")});
    m_pList->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    m_pList->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    // The last section must not stretch, or the file system column would ignore its width of 80
    // and compete with the name column for the spare room.
    m_pList->header()->setStretchLastSection(false);
    m_pList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_pList->header()->resizeSection(1, 80);
    m_pList->header()->resizeSection(2, 80);
    m_pList->setRootIsDecorated(false);
    m_pList->setItemsExpandable(false);
    m_pList->setIndentation(10);
    m_pList->setIconSize(QSize(48, 48));
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setUniformRowHeights(false);

    m_pNoDevices = new QLabel(this);
    SetControlId(m_pNoDevices, IDC_NO_DEVICES);
    m_pNoDevices->setWordWrap(true);
    m_pNoDevices->setText(NoDeviceText());
    m_pNoDevices->hide();

    auto* note = new QGroupBox(this);
    SetControlId(note, IDC_NOTE_FRAME);
    auto* noteTitle = NoteText(note, "Note:", IDC_NOTE);
    QFont bold = noteTitle->font();
    bold.setBold(true);
    noteTitle->setFont(bold);
    m_pRefresh = new QPushButton(QStringLiteral("Refresh"), note);
    SetControlId(m_pRefresh, IDC_REFRESH);
    m_pAddImage = new QPushButton(LoadLangQString("IDS_PAGE1_ADD_IMAGE", QStringLiteral("Add Disk Image...")), note);
    SetControlId(m_pAddImage, IDC_ADD_IMAGE);

    auto* noteLayout = new QVBoxLayout(note);
    noteLayout->addWidget(noteTitle);
    noteLayout->addWidget(NoteText(note, "Make sure your camera or memory card is plugged into the computer.", IDC_NOTE_PLUG));
    noteLayout->addWidget(NoteText(note, "You can plug it in now and press the Refresh button.", IDC_NOTE_REFRESH));
    noteLayout->addWidget(NoteText(note,
        "If your camera does not appear in the list, connect a memory card reader with your camera memory card attached.",
        IDC_NOTE_READER));
    noteLayout->addSpacing(8);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_pRefresh);
    buttons->addWidget(m_pAddImage);
    auto* centred = new QHBoxLayout;
    centred->addStretch();
    centred->addLayout(buttons);
    centred->addStretch();
    noteLayout->addLayout(centred);
    noteLayout->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(m_pList, 1);
    left->addWidget(m_pNoDevices);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 54);
    layout->addWidget(note, 46);

    connect(m_pRefresh, &QPushButton::clicked, this, &CStep1Page::OnRefresh);
    connect(m_pAddImage, &QPushButton::clicked, this, &CStep1Page::OnAddDiskImage);
    // Next is also enabled while no device is selected, and validatePage returns true in that
    // case, so code that needs a device has to ask HasSelection or test GetSelectedDevice for
    // null.
    connect(m_pList, &QTreeWidget::currentItemChanged, this, [this] { SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT); });

    m_pChangeTimer = new QTimer(this);
    m_pChangeTimer->setSingleShot(true);
    m_pChangeTimer->setInterval(CHANGE_SETTLE_MS);
    connect(m_pChangeTimer, &QTimer::timeout, this, &CStep1Page::OnDevicesChanged);
}

CStep1Page::~CStep1Page() = default;

// The text about missing rights needs three things at once: m_strListedBy is filled, it names
// something other than udisks2, and this user may not read every device. If one fails, or there is
// no application object, the general text is used.
QString CStep1Page::NoDeviceText() const
{
    const CSnapmendApp* app = CSnapmendApp::Instance();
    if (app && !app->m_strListedBy.empty() && app->m_strListedBy != "udisks2" && !MayReadEveryDevice()) {
        // No udisks2 to open devices for this user: only the rights to read them help.
        return LoadLangQString("IDS_PAGE1_NO_DEVICES_NO_UDISKS",
            QStringLiteral("No storage device could be opened. Without the udisks2 service, reading disks needs the "
                           "rights to read them: start Tarvex Snapmend as administrator (root) or as a member of the "
                           "\"disk\" group, or click \"Add Disk Image...\" to scan an image file."));
    }
    return LoadLangQString("IDS_PAGE1_NO_DEVICES",
        QStringLiteral("No storage device was found. Plug in your camera or memory card reader and press Refresh, "
                       "or click \"Add Disk Image...\" to scan an image file. Tarvex Snapmend asks for the "
                       "administrator password when it opens a device that your account may not read."));
}

// A path that OpenStartImages stored before the page was first shown is used by this first fill;
// clearing it afterwards lets a later plain Refresh fall back to the first row.
void CStep1Page::OnInitDialog()
{
    TranslateDialog(this, IDD);
    FillDeviceList();
    m_strPreferredDevice.clear();   // a command-line image is chosen once
}

void CStep1Page::OnSetActive()
{
    // Changes reported while another page was shown only set the flag. The list catches up here,
    // before the user picks a row that may no longer match a device.
    if (m_bListStale)
        RefreshKeepingSelection();
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
}

QTreeWidgetItem* CStep1Page::AddGroup(DeviceGroup id, const char* key, const char* english)
{
    // Constructing the item with the tree appends it, so the order of the AddGroup calls is the
    // order of the groups on screen.
    auto* group = new QTreeWidgetItem(m_pList);
    group->setText(0, LoadLangQString(key, QString::fromUtf8(english)));
    group->setData(0, ROLE_GROUP, int(id));
    // Leaving out the selectable flag keeps a header from becoming the selected row.
    group->setFlags(Qt::ItemIsEnabled);
    QFont font = group->font(0);
    font.setBold(true);
    group->setFont(0, font);
    group->setForeground(0, m_pList->palette().color(QPalette::Link));
    group->setFirstColumnSpanned(true);
    return group;
}

void CStep1Page::AddRow(QTreeWidgetItem* group, CLogicalDriver* driver, int image)
{
    auto* row = new QTreeWidgetItem(group);
    // An image's display name is its whole path: the row shows the file name, the tooltip
    // the path.
    row->setText(0, image == DEVICE_ICON_IMAGE ? QFileInfo(QString::fromStdString(driver->m_strDevicePath)).fileName()
                                               : QString::fromStdString(driver->m_strDisplayName));
    row->setText(1, QString::fromStdString(driver->GetCapacityText()));
    row->setText(2, QString::fromStdString(driver->GetFileSystemName()));
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    row->setIcon(0, DeviceIcon(image));
    row->setToolTip(0, QString::fromStdString(driver->m_strMountPoint.empty() ? driver->m_strDevicePath
                                                                                : driver->m_strMountPoint));
    // The row only borrows the driver: the pointer is good as long as the application keeps that
    // object, so rows must go before drivers do.
    row->setData(0, ROLE_DRIVER, QVariant::fromValue(static_cast<void*>(driver)));
}

// Shows the lists as the application holds them now, without enumerating again; OnRefresh does
// that first. The selected row is the one whose device path equals m_strPreferredDevice, otherwise
// the first.
void CStep1Page::FillDeviceList()
{
    m_pList->clear();
    CSnapmendApp* app = CSnapmendApp::Instance();
    if (!app)
        return;

    // All four groups are made before any row, which fixes their order whatever the lists contain;
    // those left without rows are removed below.
    QTreeWidgetItem* hard = AddGroup(GROUP_HARD_DISK, "IDS_PAGE1_HARD_DISK", "Hard Disk Drivers");
    QTreeWidgetItem* removable = AddGroup(GROUP_REMOVABLE, "IDS_PAGE1_REMOVEABLE_DISK", "Removeable Disk Drives");
    QTreeWidgetItem* physical = AddGroup(GROUP_PHYSICAL, "IDS_PAGE1_PHYSICAAL", "Physical Drives");
    QTreeWidgetItem* images = AddGroup(GROUP_IMAGES, "IDS_PAGE1_DISK_IMAGES", "Disk Images");

    for (const auto& volume : app->m_volumes) {
        // Every drive type other than DRIVE_REMOVABLE ends up under the hard disks.
        if (volume->m_nDriveType == DRIVE_REMOVABLE)
            AddRow(removable, volume.get(), DEVICE_ICON_REMOVABLE);
        else
            AddRow(hard, volume.get(), DEVICE_ICON_FIXED);
    }
    for (const auto& drive : app->m_physicalDrives)
        AddRow(physical, drive.get(), DEVICE_ICON_PHYSICAL);
    for (const auto& image : app->m_diskImages)
        AddRow(images, image.get(), DEVICE_ICON_IMAGE);

    // Empty groups are left out, as a grouped list view shows them.
    for (QTreeWidgetItem* group : {hard, removable, physical, images}) {
        // Deleting a tree item also takes it out of its tree. The loop runs over its own list of
        // four pointers, so the removal does not disturb it.
        if (group->childCount() == 0)
            delete group;
    }
    // The user cannot open a group, since the items were made non-expandable, so each fill has to
    // expand the new ones itself.
    m_pList->expandAll();

    // The note speaks to an empty list only: any row, an image too, makes it moot.
    const QList<QTreeWidgetItem*> rows = DeviceRows();
    // Chosen anew at each fill, because a refresh may have changed how the devices were listed.
    m_pNoDevices->setText(NoDeviceText());
    m_pNoDevices->setVisible(rows.isEmpty());
    if (!rows.isEmpty()) {
        // With rows for /dev/sda1 and /dev/sdb1 and a preferred path of /dev/sdb1, the second row
        // is chosen; if that device has been pulled out, no path matches and the first row stays
        // chosen.
        QTreeWidgetItem* chosen = rows.first();
        for (QTreeWidgetItem* row : rows) {
            if (!m_strPreferredDevice.isEmpty() && DriverPath(RowDriver(row)) == m_strPreferredDevice) {
                chosen = row;
                break;
            }
        }
        m_pList->setFocus();
        SelectRow(chosen);
    }
}

// Sets the current item and the selection together: the lookups read selectedItems, while the
// buttons follow currentItemChanged. The row must not be null.
void CStep1Page::SelectRow(QTreeWidgetItem* row)
{
    m_pList->clearSelection();
    m_pList->setCurrentItem(row);
    row->setSelected(true);
}

// Walks groups and then their children, so the result has the order seen on screen, with images at
// the end because theirs is the last group.
QList<QTreeWidgetItem*> CStep1Page::DeviceRows() const
{
    QList<QTreeWidgetItem*> rows;
    for (int g = 0; g < m_pList->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_pList->topLevelItem(g);
        for (int r = 0; r < group->childCount(); ++r)
            rows << group->child(r);
    }
    return rows;
}

bool CStep1Page::HasSelection() const
{
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    for (QTreeWidgetItem* item : selected)
        if (RowDriver(item))
            return true;
    return false;
}

QTreeWidgetItem* CStep1Page::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    for (QTreeWidgetItem* item : selected)
        if (RowDriver(item))
            return item;
    return nullptr;
}

CLogicalDriver* CStep1Page::SelectedDriver() const
{
    QTreeWidgetItem* row = SelectedRow();
    return row ? RowDriver(row) : nullptr;
}

// Unlike SelectedDriver, this records the device as a side effect, so the page's own lookups use
// SelectedDriver. Until validatePage has replaced it, the result for an unopened device is still
// the deferred driver.
CLogicalDriver* CStep1Page::GetSelectedDevice()
{
    CLogicalDriver* driver = SelectedDriver();
    if (driver)
        RecordScannedDevice(driver);
    return driver;
}

void CStep1Page::OnRefresh()
{
    m_pList->clear();   // no row may point at a driver the refresh destroys
    // The enumeration that follows also covers any change reported earlier, so nothing is left to
    // catch up on.
    m_bListStale = false;
    if (CSnapmendApp* app = CSnapmendApp::Instance())
        app->RefreshDriverLists();
    FillDeviceList();
}

// Remembers the device by its path, because the driver object and its row do not survive the
// refresh. With nothing selected the path is empty and the first row is chosen.
void CStep1Page::RefreshKeepingSelection()
{
    m_strPreferredDevice = DriverPath(SelectedDriver());
    OnRefresh();
    m_strPreferredDevice.clear();
}

// Returns true at once when nothing is selected or the driver is not a deferred one. Otherwise the
// device is opened, and the page is left only if the opened driver has taken the deferred one's
// place in the application's list.
bool CStep1Page::validatePage()
{
    QTreeWidgetItem* row = SelectedRow();
    const auto* deferred = row ? dynamic_cast<const CDeferredDriver*>(SelectedDriver()) : nullptr;
    CSnapmendApp* app = CSnapmendApp::Instance();
    if (!deferred || !app)
        return true;

    // Opened beside the window: polkit's agent may be asking for the password meanwhile.
    const ListedDevice listed = deferred->Listing();
    std::unique_ptr<CLogicalDriver> opened;
    std::string reason;
    DeviceOpenFailure failure = DeviceOpenFailure::None;
    // Reports can still arrive while the nested loop runs. The flag makes OnDevicesChanged
    // postpone the rebuild, which would otherwise delete the row and destroy the deferred driver
    // that are both needed after the loop.
    m_bOpening = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    RunBesideTheWindow([&] { opened = OpenListedDevice(listed, reason, &failure); });
    QGuiApplication::restoreOverrideCursor();
    m_bOpening = false;

    // Null stands for a failed opening as well as for a replacement the application did not make;
    // both take the message path below.
    CLogicalDriver* driver = opened ? app->ReplaceListedDriver(deferred, std::move(opened)) : nullptr;
    if (!driver) {
        QString text;
        if (failure == DeviceOpenFailure::NotAuthorized || failure == DeviceOpenFailure::Dismissed)
            text = LoadLangQString("IDS_PAGE1_NOT_ALLOWED",
                QStringLiteral("Reading this storage device was not allowed, so it cannot be scanned. Choose another "
                               "device or a disk image, or click 'Next' again and enter the administrator password "
                               "when you are asked for it."));
        else if (failure == DeviceOpenFailure::InUse)
            text = LoadLangQString("IDS_PAGE1_DEVICE_IN_USE",
                QStringLiteral("This storage device is in use (mounted), so it cannot be opened for scanning. Unmount "
                               "it in your file manager, press Refresh and try again."));
        else
            text = LoadLangQString("IDS_PAGE1_OPEN_FAILED", QStringLiteral("The storage device cannot be opened:"));
        // The name comes from the listing taken before the opening, not from the deferred driver,
        // which may no longer be there.
        text += QStringLiteral("\n") + QString::fromStdString(listed.displayName);
        if (!reason.empty())
            text += QStringLiteral("\n") + QString::fromStdString(reason);
        ShowMessageBox(this, text, MB_OK | MB_ICONEXCLAMATION);
        // Takes up a rebuild that was postponed during the opening. It destroys rows and drivers,
        // so neither row nor deferred may be used after it.
        if (m_bListStale)
            RefreshKeepingSelection();
        return false;
    }
    // The row now stands for the opened driver; the deferred one is gone.
    row->setData(0, ROLE_DRIVER, QVariant::fromValue(static_cast<void*>(driver)));
    // These texts were filled in from the deferred driver, so they are read again from the opened
    // one.
    row->setText(1, QString::fromStdString(driver->GetCapacityText()));
    row->setText(2, QString::fromStdString(driver->GetFileSystemName()));
    // A change reported during the opening stays marked in m_bListStale, and OnSetActive rebuilds
    // the list when the user comes back to this page.
    return true;
}

bool CStep1Page::StartWatchingDevices()
{
    // A repeated call reports success without setting up a second watch and notifier.
    if (m_pWatch)
        return true;
    auto watch = std::make_unique<CUDisks2Watch>();
    if (!watch->Start())
        return false;
    // The member is set only after a successful start, so a failed attempt leaves it null and a
    // later call can try again.
    m_pWatch = std::move(watch);
    m_pWatchNotifier = new QSocketNotifier(m_pWatch->Fd(), QSocketNotifier::Read, this);
    connect(m_pWatchNotifier, &QSocketNotifier::activated, this, &CStep1Page::OnWatchReadable);
    return true;
}

void CStep1Page::OnWatchReadable()
{
    if (!m_pWatch)
        return;
    // The descriptor is checked after the changes are taken, so a connection that ends during this
    // call is noticed at once.
    const bool changed = m_pWatch->TakeChanges();
    if (m_pWatch->Fd() < 0) {
        // The bus went away; the list is left to Refresh from now on.
        m_pWatchNotifier->setEnabled(false);
        // This slot runs inside the notifier's own signal, so the notifier may not be deleted
        // directly; disabling it first stops further signals until the event loop removes it.
        m_pWatchNotifier->deleteLater();
        m_pWatchNotifier = nullptr;
    }
    // Starting a running timer begins its interval again, so a burst leads to one rebuild: reports
    // at 0, 150 and 300 ms rebuild the list at 700 ms. Changes taken just before the bus went away
    // still count.
    if (changed)
        m_pChangeTimer->start();
}

void CStep1Page::OnDevicesChanged()
{
    // Without a frame the page counts as shown as soon as it is initialised.
    CWizard* frame = Wizard();
    const bool shown = IsInitialised() && (!frame || frame->currentPage() == this);
    if (!shown || m_bOpening) {
        m_bListStale = true;   // rebuilt when the page is shown (or the open has ended)
        return;
    }
    RefreshKeepingSelection();
}

void CStep1Page::OnAddDiskImage()
{
    const QString path = QFileDialog::getOpenFileName(this,
        LoadLangQString("IDS_PAGE1_ADD_IMAGE_TITLE", QStringLiteral("Add Disk Image")),
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation),
        LoadLangQString("IDS_PAGE1_IMAGE_FILTER", QStringLiteral("Disk images (*.img *.ima *.dd *.raw *.bin *.iso);;All files (*)")));
    // A cancelled chooser returns an empty path, and nothing changes.
    if (!path.isEmpty())
        OpenImage(path);
}

void CStep1Page::ShowImageFailure(const QString& path, const QString& reason)
{
    QString text = LoadLangQString("IDS_PAGE1_IMAGE_FAILED", QStringLiteral("The disk image cannot be opened:"));
    text += QStringLiteral("\n") + path;
    if (!reason.isEmpty())
        text += QStringLiteral("\n") + reason;
    ShowMessageBox(this, text, MB_OK | MB_ICONEXCLAMATION);
}

// A failed image leaves the list and its selection as they were, since the tree is touched only
// after the application has accepted the image. Without an application object it returns false and
// shows no message.
bool CStep1Page::OpenImage(const QString& path)
{
    CSnapmendApp* app = CSnapmendApp::Instance();
    if (!app)
        return false;
    QString reason;
    if (!app->AddDiskImage(path, &reason)) {
        ShowImageFailure(path, reason);
        return false;
    }
    m_pList->clear();
    FillDeviceList();
    // The new image is the one the user wants: select it.
    const QList<QTreeWidgetItem*> rows = DeviceRows();
    // Relies on the application keeping a new image at the end of its list: images are the last
    // group, so the last row is the new one.
    if (!rows.isEmpty())
        SelectRow(rows.last());
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return true;
}

void CStep1Page::OpenStartImages(const QStringList& paths)
{
    CSnapmendApp* app = CSnapmendApp::Instance();
    if (!app)
        return;
    QString first;
    // One bad path does not stop the rest. Given a.img, b.img and c.img with a.img unreadable, the
    // user gets one message, b.img and c.img are added, and b.img becomes the preferred row.
    for (const QString& path : paths) {
        QString reason;
        if (!app->AddDiskImage(path, &reason)) {
            ShowImageFailure(path, reason);
            continue;
        }
        // The path is taken from the driver just added, not from the argument, because
        // FillDeviceList compares it with the drivers' own device paths.
        if (first.isEmpty() && !app->m_diskImages.empty())
            first = DriverPath(app->m_diskImages.back().get());
    }
    if (first.isEmpty())
        return;
    // Selected now, or when the page is first shown.
    m_strPreferredDevice = first;
    // Before the page is initialised only the path is kept, and OnInitDialog does the filling and
    // clearing.
    if (IsInitialised()) {
        m_pList->clear();
        FillDeviceList();
        m_strPreferredDevice.clear();
    }
}
