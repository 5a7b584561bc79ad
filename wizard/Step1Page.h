// The device page: the volumes, the whole drives and the disk images the user added,
// in groups, each row with its icon, name, capacity and file system.
#pragma once

#include "wizard/WizardPageBase.h"

class CLogicalDriver;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CStep1Page : public CWizardPageBase {
    Q_OBJECT
public:
    enum { IDD = 106 };
    // The groups of the list, in their order.
    enum DeviceGroup { GROUP_HARD_DISK = 1, GROUP_REMOVABLE = 2, GROUP_PHYSICAL = 3, GROUP_IMAGES = 4 };

    explicit CStep1Page(QWidget* parent = nullptr);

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

    QTreeWidget* m_pList = nullptr;
    QLabel* m_pNoDevices = nullptr;
    QPushButton* m_pRefresh = nullptr;
    QPushButton* m_pAddImage = nullptr;
};
