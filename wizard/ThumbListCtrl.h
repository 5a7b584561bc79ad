// The scan page's thumbnail list: a list view in icon mode over a model that keeps only
// the finds' entries, what is known of them and their thumbnails, compressed within a
// fixed budget; the view asks for the visible items alone. Items are chosen by selection.
#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QListView>
#include <QPixmap>
#include <QSize>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CDirEntry;
struct CThumbnailResult;

// One find in the list.
struct CFindItem {
    uint64_t id = 0;                    // its place in sweep order; ascending in the model
    CDirEntry* entry = nullptr;         // not owned
    QByteArray thumbnail;               // JPEG; empty while pending or dropped
    bool bMade = false;                 // the thumbnail was made once
    bool bRedoAsked = false;            // dropped and asked for again
    QSize pictureSize;                  // invalid when unknown
    std::optional<int64_t> dateTaken;   // the Exif date
};

class CThumbListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum { ItemIdRole = Qt::UserRole + 1 };

    explicit CThumbListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // User-interface thread only.
    // New finds at the end, shown with the placeholder until their thumbnails come.
    void Append(const std::vector<std::pair<uint64_t, CDirEntry*>>& finds);
    // A made thumbnail; a rejected find leaves the list. False for an id not listed.
    bool Apply(const CThumbnailResult& result);
    void Clear();
    CDirEntry* Entry(int row) const;
    const CFindItem* Item(int row) const;
    int RowOf(uint64_t id) const;

    // The thumbnails' compressed bytes may take this much; beyond it the ones longest
    // unseen are dropped and made again (through redo) when they are next shown.
    void SetBudget(uint64_t bytes) { m_nBudget = bytes; }
    uint64_t ThumbnailBytes() const { return m_nThumbnailBytes; }
    void SetRedo(std::function<void(uint64_t, CDirEntry*)> redo) { m_redo = std::move(redo); }

private:
    void KeepWithinBudget(int keepRow);

    std::vector<CFindItem> m_items;   // in sweep order
    mutable QCache<uint64_t, QPixmap> m_pixmaps;   // the thumbnails drawn lately
    QPixmap m_placeholder;
    uint64_t m_nThumbnailBytes = 0;
    uint64_t m_nBudget = uint64_t(200) << 20;
    std::function<void(uint64_t, CDirEntry*)> m_redo;
};

class CThumbListCtrl : public QListView {
    Q_OBJECT
public:
    explicit CThumbListCtrl(QWidget* parent = nullptr);

    // The selected rows (as shown) in ascending order.
    QList<int> SelectedRows() const;
    QList<CDirEntry*> SelectedEntries() const;
    // The find shown as row.
    CDirEntry* EntryAt(int row) const;
    void SelectAll();
    void InvertSelection();
    // The ids of the items in view, top row first.
    std::vector<uint64_t> VisibleIds() const;
};
