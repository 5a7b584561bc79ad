// The device page: the volumes, the whole drives and the disk images the user added,
// in groups, each row with its icon, name, capacity and file system.
#pragma once

#include "wizard/WizardPageBase.h"

#include <memory>

class CLogicalDriver;
class CUDisks2Watch;
class QLabel;
class QPushButton;
class QSocketNotifier;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class CStep1Page : public CWizardPageBase {
    Q_OBJECT
public:
    enum { IDD = 106 };
    // The groups of the list, in their order.
    enum DeviceGroup { GROUP_HARD_DISK = 1, GROUP_REMOVABLE = 2, GROUP_PHYSICAL = 3, GROUP_IMAGES = 4 };

    explicit CStep1Page(QWidget* parent = nullptr);
    ~CStep1Page() override;

    // Rebuilds the list from the application's driver lists; selects the first row.
    void FillDeviceList();
    // The driver of the selected row, or null. Records its device for the same-disk check.
    CLogicalDriver* GetSelectedDevice();
    bool HasSelection() const;

    // Refresh: the application enumerates again (old drivers destroyed), then the list.
    void OnRefresh();
    // Opens a file chooser and adds the chosen image (OpenImage adds without asking).
    void OnAddDiskImage();
    bool OpenImage(const QString& path);
    // The images of the command line: each added as OpenImage adds it (an unreadable one
    // gets the same message), the first one that opens selected.
    void OpenStartImages(const QStringList& paths);

    // Next: a device that is listed but not yet opened (one only udisks2 can open for
    // this user) is opened now; polkit may ask for the administrator password. A refusal
    // or failure is a message, and the page stays.
    bool validatePage() override;

    // Rebuilds the list by itself when udisks2 reports devices that came, went or
    // changed: at once while the page is shown, else when it is shown next. False when
    // there is no system bus to listen on (Refresh still works).
    bool StartWatchingDevices();

    QTreeWidget* DeviceList() const { return m_pList; }
    // The device rows (group headers left out), in list order.
    QList<QTreeWidgetItem*> DeviceRows() const;
    QLabel* NoDeviceHint() const { return m_pNoDevices; }

protected:
    void OnInitDialog() override;
    void OnSetActive() override;

private:
    QTreeWidgetItem* AddGroup(DeviceGroup id, const char* key, const char* english);
    void AddRow(QTreeWidgetItem* group, CLogicalDriver* driver, int image);
    CLogicalDriver* SelectedDriver() const;
    QTreeWidgetItem* SelectedRow() const;
    void SelectRow(QTreeWidgetItem* row);
    void ShowImageFailure(const QString& path, const QString& reason);
    QString NoDeviceText() const;
    // udisks2 reported a change; the list follows once the reports have settled.
    void OnWatchReadable();
    void OnDevicesChanged();
    // Refresh that keeps the selected device selected when it is still there.
    void RefreshKeepingSelection();

    QTreeWidget* m_pList = nullptr;
    QLabel* m_pNoDevices = nullptr;
    QPushButton* m_pRefresh = nullptr;
    QPushButton* m_pAddImage = nullptr;

    std::unique_ptr<CUDisks2Watch> m_pWatch;
    QSocketNotifier* m_pWatchNotifier = nullptr;
    QTimer* m_pChangeTimer = nullptr;
    bool m_bOpening = false;     // a device is being opened (maybe waiting for the password)
    bool m_bListStale = false;   // devices changed while the page was not shown
    QString m_strPreferredDevice;   // the device path FillDeviceList selects, when listed
};
