// The Properties command of the scan page: a sheet with one "General" page showing a
// find's name, type, status, sizes, times and attributes. It only displays; nothing in
// it changes the find.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class CDirEntry;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTabWidget;

class CFilePropertyPage : public QWidget {
    Q_OBJECT
public:
    enum {
        IDD = 152,
        IDC_ICON = 1025,
        IDC_NAME = 13156,
        IDC_TYPE = 13059,
        IDC_STATUS = 13153,
        IDC_LOCATION = 13065,
        IDC_SIZE = 13064,
        IDC_SIZE_ON_DISK = 13106,
        IDC_CREATED = 13072,
        IDC_MODIFIED = 13073,
        IDC_ACCESSED = 13074,
        IDC_READ_ONLY = 1014,
        IDC_HIDDEN = 1015,
        IDC_ARCHIVE = 1016,
        IDC_UNNUMBERED = 65535,
    };

    explicit CFilePropertyPage(QWidget* parent = nullptr);

    // The entry to show; not owned. Set before the sheet is shown.
    void SetEntry(CDirEntry* entry) { m_pEntry = entry; }
    CDirEntry* Entry() const { return m_pEntry; }

    // The page's initialisation: icon, values from the entry, then the language file's
    // texts for this page. The sheet calls it once before the page is first shown.
    void InitPage();
    bool IsInitialised() const { return m_bInitialised; }

    // The text of a value control (IDC_NAME ... IDC_ACCESSED), or whether an attribute
    // box (IDC_READ_ONLY, IDC_HIDDEN, IDC_ARCHIVE) is ticked.
    QString ValueText(int controlId) const;
    bool IsChecked(int controlId) const;
    bool IsIconSet() const;
    bool IsLocationVisible() const;

private:
    QLineEdit* AddValueRow(class QGridLayout* grid, int row, const QString& label, int labelId, int valueId);
    void AddLine(class QGridLayout* grid, int row);

    CDirEntry* m_pEntry = nullptr;
    bool m_bInitialised = false;
    QLabel* m_pIcon = nullptr;
    QLineEdit* m_pName = nullptr;
    QLineEdit* m_pType = nullptr;
    QLineEdit* m_pStatus = nullptr;
    QLabel* m_pLocationLabel = nullptr;
    QLineEdit* m_pLocation = nullptr;
    QLineEdit* m_pSize = nullptr;
    QLineEdit* m_pSizeOnDisk = nullptr;
    QLineEdit* m_pCreated = nullptr;
    QLineEdit* m_pModified = nullptr;
    QLineEdit* m_pAccessed = nullptr;
    QCheckBox* m_pReadOnly = nullptr;
    QCheckBox* m_pHidden = nullptr;
    QCheckBox* m_pArchive = nullptr;
};

class CFilePropertySheet : public QDialog {
    Q_OBJECT
public:
    // The sheet of the given caption; OK shows only when showOk is set. There is no
    // Apply button; Cancel (or the close box) ends it.
    CFilePropertySheet(const QString& caption, bool showOk, QWidget* parent = nullptr, int firstPage = 0);

    void AddPage(CFilePropertyPage* page);   // takes ownership
    CFilePropertyPage* Page(int index) const;
    QDialogButtonBox* Buttons() const { return m_pButtons; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_bShowOk;
    int m_nFirstPage;
    QTabWidget* m_pTabs = nullptr;
    QDialogButtonBox* m_pButtons = nullptr;
};

// The Properties command: exactly one find selected, else nothing happens. Shows the
// sheet modally and returns whether it was shown.
bool ShowFileProperties(const QList<CDirEntry*>& selection);
