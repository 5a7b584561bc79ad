/*
 * Holds the finds for the thumbnail view and tells which of them are selected or in view. Append
 * adds rows without pictures, Apply later fills a row or takes it out, and data() decodes the JPEG
 * when the view paints, keeping the result in m_pixmaps. When Apply goes over the byte budget,
 * KeepWithinBudget drops JPEGs, and painting such a row asks for it again through m_redo. Rows
 * shift when finds are rejected, so results and redo requests go by id, not by row.
 */
#include "wizard/ThumbListCtrl.h"

#include "display/ThumbnailPool.h"
#include "engine/DirEntry.h"
#include "wizard/Artwork.h"

#include <QAbstractProxyModel>

#include <algorithm>

namespace {
// Drawn thumbnails kept for painting: a few screens' worth (36 KB each).
constexpr int kDrawnThumbnails = 1500;
}

CThumbListModel::CThumbListModel(QObject* parent)
    : QAbstractListModel(parent), m_pixmaps(kDrawnThumbnails), m_placeholder(PlaceholderThumbnail())
{
}

int CThumbListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant CThumbListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || size_t(row) >= m_items.size())
        return {};
    const CFindItem& item = m_items[size_t(row)];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(item.entry->GetName());
    case Qt::DecorationRole: {
        if (const QPixmap* drawn = m_pixmaps.object(item.id))
            return *drawn;
        if (item.thumbnail.isEmpty()) {
            // bMade tells a dropped thumbnail from one still pending. bRedoAsked keeps repeated
            // paints from asking again until Apply clears it.
            if (item.bMade && !item.bRedoAsked && m_redo) {
                // Dropped to stay within the budget: made again now that it is shown.
                const_cast<CFindItem&>(item).bRedoAsked = true;
                m_redo(item.id, item.entry);
            }
            return m_placeholder;
        }
        auto* pixmap = new QPixmap;
        if (!pixmap->loadFromData(item.thumbnail, "JPEG")) {
            delete pixmap;
            return m_placeholder;
        }
        // From insert() on, the cache owns the pixmap and may delete it, so the copy to return is
        // taken first; QPixmap shares its data, which makes the copy cheap.
        const QPixmap shown = *pixmap;
        m_pixmaps.insert(item.id, pixmap);
        return shown;
    }
    case Qt::ToolTipRole: {
        // The name, the folder it was found in, its status (existing, deleted, or carved),
        // its size.
        QString tip = QStringLiteral("%1\n%2\n%3\n%4")
                          .arg(QString::fromStdString(item.entry->GetName()),
                               QString::fromStdString(item.entry->GetLocation()),
                               QString::fromStdString(item.entry->GetStatusText()),
                               QString::fromStdString(item.entry->GetSizeText(true)));
        if (item.pictureSize.isValid())
            tip += QStringLiteral("\n%1 x %2").arg(item.pictureSize.width()).arg(item.pictureSize.height());
        if (item.dateTaken)
            tip += QLatin1Char('\n') + QString::fromStdString(FormatTimeText(*item.dateTaken, true));
        return tip;
    }
    case ItemIdRole:
        return QVariant::fromValue<qulonglong>(item.id);
    default:
        return {};
    }
}

// The ids must ascend and be greater than those already listed, since RowOf does a binary search.
// Entries are only pointed to, so they must outlive their rows.
void CThumbListModel::Append(const std::vector<std::pair<uint64_t, CDirEntry*>>& finds)
{
    if (finds.empty())
        return;
    const int first = int(m_items.size());
    beginInsertRows({}, first, first + int(finds.size()) - 1);
    for (const auto& [id, entry] : finds) {
        CFindItem item;
        item.id = id;
        item.entry = entry;
        m_items.push_back(std::move(item));
    }
    endInsertRows();
}

// Ids can have gaps after rejections, so the hit is compared as well. With ids 3, 5 and 9, id 5
// gives row 1, while 6 lands on 9 and gives -1.
int CThumbListModel::RowOf(uint64_t id) const
{
    const auto found = std::lower_bound(m_items.begin(), m_items.end(), id,
                                        [](const CFindItem& item, uint64_t wanted) { return item.id < wanted; });
    return found != m_items.end() && found->id == id ? int(found - m_items.begin()) : -1;
}

bool CThumbListModel::Apply(const CThumbnailResult& result)
{
    const int row = RowOf(result.id);
    if (row < 0)
        return false;
    CFindItem& item = m_items[size_t(row)];
    if (result.bRejected) {
        // bRedoAsked is left as it is, so after a failed redo painting does not ask for the same
        // find again.
        if (item.bMade)
            return true;   // made before and only unreadable now: the placeholder stays
        beginRemoveRows({}, row, row);
        // Must come before the erase, after which the reference no longer names this find. A find
        // that was never made holds no JPEG, so the byte count needs no change.
        m_pixmaps.remove(item.id);
        m_items.erase(m_items.begin() + row);
        endRemoveRows();
        return true;
    }
    // The old JPEG's bytes come off before the new ones are added, so a redone find is counted
    // once; the min keeps the unsigned total from wrapping below 0.
    m_nThumbnailBytes -= std::min<uint64_t>(m_nThumbnailBytes, uint64_t(item.thumbnail.size()));
    item.thumbnail = result.thumbnail;
    m_nThumbnailBytes += uint64_t(item.thumbnail.size());
    item.bMade = true;
    item.bRedoAsked = false;
    item.pictureSize = result.pictureSize;
    item.dateTaken = result.dateTaken;
    if (result.bPreviewable)
        item.entry->m_bPreviewable = true;
    // The drawn copy shows the old JPEG; with it gone, the next paint decodes the new one.
    m_pixmaps.remove(item.id);
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed);
    // This row has just lost its drawn pixmap, so without keepRow it could be dropped right after
    // being filled.
    KeepWithinBudget(row);
    return true;
}

void CThumbListModel::KeepWithinBudget(int keepRow)
{
    if (m_nThumbnailBytes <= m_nBudget)
        return;
    // Down to nine tenths, dropping first what is not drawn now, oldest first.
    const uint64_t target = m_nBudget / 10 * 9;
    // With the default budget of 209715200 bytes the target is 188743680; the margin between them
    // spares a pass for each new thumbnail. Rows whose pixmap is cached are skipped, so the total
    // can stay above the target.
    for (size_t row = 0; row < m_items.size() && m_nThumbnailBytes > target; ++row) {
        CFindItem& item = m_items[row];
        if (int(row) == keepRow || item.thumbnail.isEmpty() || m_pixmaps.contains(item.id))
            continue;
        m_nThumbnailBytes -= std::min<uint64_t>(m_nThumbnailBytes, uint64_t(item.thumbnail.size()));
        item.thumbnail = QByteArray();
    }
}

void CThumbListModel::Clear()
{
    beginResetModel();
    m_items.clear();
    m_pixmaps.clear();
    m_nThumbnailBytes = 0;
    endResetModel();
}

CDirEntry* CThumbListModel::Entry(int row) const
{
    return row >= 0 && size_t(row) < m_items.size() ? m_items[size_t(row)].entry : nullptr;
}

const CFindItem* CThumbListModel::Item(int row) const
{
    return row >= 0 && size_t(row) < m_items.size() ? &m_items[size_t(row)] : nullptr;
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
    // Batched layout places 200 items at a time and lets events through in between, so a long list
    // does not freeze the window.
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
    // selectedIndexes() promises no order; SelectedEntries passes on the order made here.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

CDirEntry* CThumbListCtrl::EntryAt(int row) const
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return nullptr;
    // The shown model may be a filter over the list's own: find the item by its id.
    const qulonglong id = model()->index(row, 0).data(CThumbListModel::ItemIdRole).toULongLong();
    QAbstractItemModel* source = model();
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(source))
        source = proxy->sourceModel();
    auto* thumbs = qobject_cast<CThumbListModel*>(source);
    return thumbs ? thumbs->Entry(thumbs->RowOf(id)) : nullptr;
}

QList<CDirEntry*> CThumbListCtrl::SelectedEntries() const
{
    QList<CDirEntry*> entries;
    for (int row : SelectedRows())
        if (CDirEntry* entry = EntryAt(row))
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
    // Toggling the full range flips each row once: with 10 rows and 3 selected, 7 end up selected.
    const QItemSelection all(model()->index(0, 0), model()->index(model()->rowCount() - 1, 0));
    selectionModel()->select(all, QItemSelectionModel::Toggle);
}

std::vector<uint64_t> CThumbListCtrl::VisibleIds() const
{
    std::vector<uint64_t> ids;
    if (!model())
        return ids;
    const QRect area = viewport()->rect();
    // Probes half a grid cell in from the corner, at (62, 62), which is the middle of the first
    // cell when the list is not scrolled.
    const QModelIndex first = indexAt(area.topLeft() + QPoint(gridSize().width() / 2, gridSize().height() / 2));
    if (!first.isValid())
        return ids;
    for (int row = std::max(0, first.row() - 1); row < model()->rowCount(); ++row) {
        const QModelIndex index = model()->index(row, 0);
        const QRect place = visualRect(index);
        // Items run left to right and then downwards, so after the first one below the area
        // nothing further can be in view.
        if (place.top() > area.bottom())
            break;
        if (place.intersects(area))
            ids.push_back(index.data(CThumbListModel::ItemIdRole).toULongLong());
    }
    return ids;
}
