// The file-type page: the 22 carvable types in three groups, each row a check box with
// the type's icon; only JPEG is checked at first.
#pragma once

#include "wizard/WizardPageBase.h"

class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;

class CStep1_2Page : public CWizardPageBase {
    Q_OBJECT
public:
    enum { IDD = 154 };
    explicit CStep1_2Page(QWidget* parent = nullptr);

    bool IsRowChecked(int row) const;
    void SetRowChecked(int row, bool checked);
    QTreeWidgetItem* Row(int row) const { return m_rows.value(row); }
    QCheckBox* SelectAllBox() const { return m_pSelectAll; }
    // Also list deleted files whose space another file has used since (off at first).
    QCheckBox* OverwrittenBox() const { return m_pOverwritten; }
    bool ListsOverwritten() const;
    QTreeWidget* TypeList() const { return m_pList; }

protected:
    void OnInitDialog() override;
    void OnSetActive() override;

private:
    void OnSelectAllClicked();

    QTreeWidget* m_pList = nullptr;
    QCheckBox* m_pSelectAll = nullptr;
    QCheckBox* m_pOverwritten = nullptr;
    QList<QTreeWidgetItem*> m_rows;
};
