// Which finds the scan page shows, and in what order: a filter and sort over its list.
#pragma once

#include <QSortFilterProxyModel>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/FileTypes.h"

class CDirEntry;
struct CFindItem;

// Where a find comes from, as the status filter offers it.
enum class FindStatus { Existing, Deleted, Carved };
FindStatus StatusOfFind(const CDirEntry& entry);

// Compares names as people read them ("IMAGE_9" before "IMAGE_10"): below 0, 0, above 0.
int CompareNames(const std::string& a, const std::string& b);

enum class FindOrder {
    Position,    // the order of the sweep: by place on the disk
    Name,
    Size,
    Type,
    DateTaken,   // the Exif date; then the file system's time; finds with neither last
};

struct CFindCriteria {
    TypeFamily family = TypeFamily::None;   // None: every family
    FileTypeCode type = FT_NONE;            // FT_NONE: every type (of the family)
    uint64_t minSize = 0;                   // bytes
    int minWidth = 0;                       // pixels; a find of unknown size passes only 0
    int minHeight = 0;
    std::optional<FindStatus> status;

    bool IsFiltering() const
    {
        return family != TypeFamily::None || type != FT_NONE || minSize != 0 || minWidth != 0 || minHeight != 0 ||
               status.has_value();
    }
    // Whether the item passes. A find whose thumbnail is still being made passes the
    // dimension test until its size is known.
    bool Accepts(const CFindItem& item) const;
};

// The time a find sorts by under FindOrder::DateTaken; nothing when it has none.
std::optional<int64_t> SortTime(const CFindItem& item);

class CFindFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CFindFilterModel(QObject* parent = nullptr);

    void SetCriteria(const CFindCriteria& criteria);
    const CFindCriteria& Criteria() const { return m_criteria; }
    void SetOrder(FindOrder order);
    FindOrder Order() const { return m_order; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    const CFindItem* ItemAt(int sourceRow) const;

    CFindCriteria m_criteria;
    FindOrder m_order = FindOrder::Position;
};
