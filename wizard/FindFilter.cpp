/*
 * Decides which finds the list shows and how they are ordered. The proxy model turns a source row
 * into its find with ItemAt, lets CFindCriteria::Accepts decide on showing it, and compares pairs
 * under the current order with the id as tie-breaker. StatusOfFind serves both the status filter
 * and the choice of a find's time.
 */
#include "wizard/FindFilter.h"

#include <cctype>

#include "engine/DirEntry.h"
#include "wizard/ThumbListCtrl.h"

// Names as people read them: runs of digits by their value ("IMAGE_9" before
// "IMAGE_10"), letters without regard to case.
int CompareNames(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // The character functions are undefined for negative values, which bytes above 127 would
        // be where char is signed.
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (std::isdigit(ca) && std::isdigit(cb)) {
            // Leading zeros are skipped, so "007" and "7" count as equal; names that differ only
            // in such zeros compare as 0.
            size_t ei = i, ej = j;
            while (ei < a.size() && a[ei] == '0')
                ++ei;
            while (ej < b.size() && b[ej] == '0')
                ++ej;
            size_t di = ei, dj = ej;
            while (di < a.size() && std::isdigit(static_cast<unsigned char>(a[di])))
                ++di;
            while (dj < b.size() && std::isdigit(static_cast<unsigned char>(b[dj])))
                ++dj;
            // Without leading zeros, the longer run is the larger number: "9" has one digit and
            // "10" has two, so 9 comes first. Nothing is converted to an integer, so a long run
            // cannot overflow.
            if (di - ei != dj - ej)
                return di - ei < dj - ej ? -1 : 1;
            // Runs of equal length sort as text just as they do by value.
            if (const int order = a.compare(ei, di - ei, b, ej, dj - ej); order != 0)
                return order < 0 ? -1 : 1;
            i = di;
            j = dj;
            continue;
        }
        const int la = std::tolower(ca), lb = std::tolower(cb);
        if (la != lb)
            return la < lb ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is the beginning of the other here, and the shorter goes first.
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}

FindStatus StatusOfFind(const CDirEntry& entry)
{
    // Files read from the volume's own directories are existing or deleted; the sweep's
    // finds carry how well they were carved.
    if (entry.m_nStatus == FILE_STATUS_EXIST)
        return FindStatus::Existing;
    if (entry.m_nStatus == FILE_STATUS_DELETED)
        return FindStatus::Deleted;
    return FindStatus::Carved;
}

bool CFindCriteria::Accepts(const CFindItem& item) const
{
    // The item's entry must not be null.
    const CDirEntry& entry = *item.entry;
    if (family != TypeFamily::None && FamilyOf(entry.m_nTypeCode) != family)
        return false;
    if (type != FT_NONE && entry.m_nTypeCode != type)
        return false;
    if (entry.m_nSize < minSize)
        return false;
    // With a minimum width of 800, a known 640 x 480 picture fails, while an item not yet made and
    // without a size goes on to the status test.
    if (minWidth > 0 || minHeight > 0) {
        if (item.bMade && !item.pictureSize.isValid())
            return false;   // no picture: no dimensions to pass the test with
        if (item.pictureSize.isValid() &&
            (item.pictureSize.width() < minWidth || item.pictureSize.height() < minHeight))
            return false;
    }
    if (status && StatusOfFind(entry) != *status)
        return false;
    return true;
}

std::optional<int64_t> SortTime(const CFindItem& item)
{
    if (item.dateTaken)
        return item.dateTaken;
    // A carved find has no time of its own (its entry holds the time of the scan).
    if (StatusOfFind(*item.entry) != FindStatus::Carved)
        return item.entry->m_tModified;
    return std::nullopt;
}

CFindFilterModel::CFindFilterModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    // Rows are filtered and sorted again when the source reports changed data, so a find let
    // through before its size was known can still drop out.
    setDynamicSortFilter(true);
    // Until sort is called, the proxy keeps the source's order and never uses lessThan.
    sort(0);
}

void CFindFilterModel::SetCriteria(const CFindCriteria& criteria)
{
    m_criteria = criteria;
    invalidateFilter();
}

void CFindFilterModel::SetOrder(FindOrder order)
{
    if (order == m_order)
        return;
    m_order = order;
    // Column and direction stay the same, so sort alone would see nothing new; invalidate makes
    // the proxy compare again, and m_order must be set before it.
    invalidate();
    sort(0);
}

const CFindItem* CFindFilterModel::ItemAt(int sourceRow) const
{
    // Without a CThumbListModel as source there is no item: the filter then hides the row, and
    // lessThan treats the pair as equal.
    auto* thumbs = qobject_cast<CThumbListModel*>(sourceModel());
    return thumbs ? thumbs->Item(sourceRow) : nullptr;
}

bool CFindFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const CFindItem* item = ItemAt(sourceRow);
    return item && m_criteria.Accepts(*item);
}

bool CFindFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // The proxy passes indexes of the source model, so their rows need no mapping.
    const CFindItem* a = ItemAt(left.row());
    const CFindItem* b = ItemAt(right.row());
    if (!a || !b)
        return false;
    const CDirEntry& x = *a->entry;
    const CDirEntry& y = *b->entry;
    switch (m_order) {
    case FindOrder::Position:
        break;
    case FindOrder::Name: {
        const int order = CompareNames(x.m_strName, y.m_strName);
        if (order != 0)
            return order < 0;
        break;
    }
    case FindOrder::Size:
        if (x.m_nSize != y.m_nSize)
            return x.m_nSize < y.m_nSize;
        break;
    case FindOrder::Type: {
        // Types sort by their extension text, not by the numeric code.
        const std::string tx = ExtensionText(x.m_nTypeCode), ty = ExtensionText(y.m_nTypeCode);
        if (tx != ty)
            return tx < ty;
        break;
    }
    case FindOrder::DateTaken: {
        const std::optional<int64_t> ta = SortTime(*a), tb = SortTime(*b);
        if (ta.has_value() != tb.has_value())
            return ta.has_value();   // finds without a time go last
        if (ta && *ta != *tb)
            return *ta < *tb;
        break;
    }
    }
    // Position has no test of its own and rests on this line alone.
    return a->id < b->id;   // ties keep the order of the disk
}
