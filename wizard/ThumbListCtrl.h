// The scan page's thumbnail list: a list view in icon mode over a model that keeps only
// the finds' entries and their 100 x 90 thumbnails; the view asks for the visible items
// alone. Items are chosen by selection.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QPixmap>

#include <vector>

class CDirEntry;

class CThumbListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CThumbListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // User-interface thread only.
    void Append(CDirEntry* entry, const QPixmap& thumbnail);
    void Clear();
    CDirEntry* Entry(int row) const;
    const std::vector<CDirEntry*>& Finds() const { return m_finds; }

private:
    std::vector<CDirEntry*> m_finds;      // item i is entry i; the entries are not owned
    std::vector<QPixmap> m_thumbnails;    // image i belongs to item i
};

class CThumbListCtrl : public QListView {
    Q_OBJECT
public:
    explicit CThumbListCtrl(QWidget* parent = nullptr);

    // The selected rows in ascending order.
    QList<int> SelectedRows() const;
    QList<CDirEntry*> SelectedEntries() const;
    void SelectAll();
    void InvertSelection();
};
