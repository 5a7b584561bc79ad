#include "wizard/ThumbListCtrl.h"

#include "engine/DirEntry.h"

#include <algorithm>

CThumbListModel::CThumbListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int CThumbListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_finds.size());
}

QVariant CThumbListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || size_t(row) >= m_finds.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(m_finds[size_t(row)]->GetName());
    case Qt::DecorationRole:
        return m_thumbnails[size_t(row)];
    case Qt::ToolTipRole: {
        // The name, the folder it was found in, its status (existing, deleted, or carved)
        // and its size.
        CDirEntry* entry = m_finds[size_t(row)];
        return QStringLiteral("%1\n%2\n%3\n%4")
            .arg(QString::fromStdString(entry->GetName()), QString::fromStdString(entry->GetLocation()),
                 QString::fromStdString(entry->GetStatusText()), QString::fromStdString(entry->GetSizeText(true)));
    }
    default:
        return {};
    }
}

void CThumbListModel::Append(CDirEntry* entry, const QPixmap& thumbnail)
{
    const int row = int(m_finds.size());
    beginInsertRows({}, row, row);
    m_finds.push_back(entry);
    m_thumbnails.push_back(thumbnail);
    endInsertRows();
}

void CThumbListModel::Clear()
{
    beginResetModel();
    m_finds.clear();
    m_thumbnails.clear();
    endResetModel();
}

CDirEntry* CThumbListModel::Entry(int row) const
{
    return row >= 0 && size_t(row) < m_finds.size() ? m_finds[size_t(row)] : nullptr;
}

CThumbListCtrl::CThumbListCtrl(QWidget* parent)
    : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setUniformItemSizes(true);
    setIconSize(QSize(100, 90));
    setGridSize(QSize(124, 124));
    setSpacing(0);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // White behind the thumbnails, whatever the style.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
}

QList<int> CThumbListCtrl::SelectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected)
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QList<CDirEntry*> CThumbListCtrl::SelectedEntries() const
{
    QList<CDirEntry*> entries;
    auto* thumbs = qobject_cast<CThumbListModel*>(model());
    if (!thumbs)
        return entries;
    for (int row : SelectedRows())
        if (CDirEntry* entry = thumbs->Entry(row))
            entries << entry;
    return entries;
}

void CThumbListCtrl::SelectAll()
{
    setFocus();
    selectAll();
}

void CThumbListCtrl::InvertSelection()
{
    if (!model() || !selectionModel() || model()->rowCount() == 0)
        return;
    const QItemSelection all(model()->index(0, 0), model()->index(model()->rowCount() - 1, 0));
    selectionModel()->select(all, QItemSelectionModel::Toggle);
}
