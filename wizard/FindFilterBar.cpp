/*
 * Builds the boxes for filtering and sorting the finds, and reads them back as a CFindCriteria and
 * a FindOrder. Each combo box item carries its meaning as data, so Criteria and Order decode the
 * current items and no second copy of the choice has to be kept in step. The signals carry no
 * values; a receiver fetches them through these two methods.
 */
#include "wizard/FindFilterBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QSpinBox>

#include "app/Language.h"

namespace {

// The type box's data: every type, a family, or one type.
constexpr int kAllTypes = -1;
// One integer holds either a type code or a family, so type codes must stay below this base and
// differ from kAllTypes. A family with the value 2 is stored as 0x10002.
constexpr int kFamilyBase = 0x10000;

QString Text(const char* key, const char* english)
{
    return LoadLangQString(key, QString::fromUtf8(english));
}

QSpinBox* PixelBox(QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setRange(0, 100000);
    box->setSingleStep(100);
    // The special text replaces the number at the range's minimum, 0, which is also the value that
    // sets no limit in CFindCriteria.
    box->setSpecialValueText(Text("IDS_FILTER_ANY", "any"));
    // Holding an arrow speeds up the stepping; at 100 a step, the full range takes 1000 steps.
    box->setAccelerated(true);
    box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("100000")) + 40);
    return box;
}

} // namespace

CFindFilterBar::CFindFilterBar(QWidget* parent)
    : QWidget(parent)
{
    m_pType = new QComboBox(this);
    m_pType->addItem(Text("IDS_FILTER_ALL_TYPES", "All types"), kAllTypes);
    const auto& groups = TypeGroups();
    // This array runs parallel to TypeGroups by index, so it needs an entry for each group, in the
    // same order. None marks a group that gets a separator instead of a selectable family title.
    const TypeFamily families[] = {TypeFamily::Picture, TypeFamily::CameraRaw, TypeFamily::None};
    for (size_t g = 0; g < groups.size(); ++g) {
        const TypeGroup& group = groups[g];
        // The multimedia group holds two families; it is offered type by type.
        if (families[g] != TypeFamily::None)
            m_pType->addItem(LoadLangQString(group.langKey, QString::fromUtf8(group.defaultTitle)),
                             kFamilyBase + int(families[g]));
        else
            m_pType->insertSeparator(m_pType->count());
        // Going row by row, and through the table within each row, lists the types in row order
        // whatever the table's order, and lets several types share a row.
        for (int row = group.firstRow; row <= group.lastRow; ++row) {
            for (const FileTypeInfo& info : FileTypeTable()) {
                // The leading spaces only indent the type under its title; the choice is read from
                // the item's data, not its text.
                if (info.row == row)
                    m_pType->addItem(QStringLiteral("    ") + QString::fromLatin1(info.extension), int(info.code));
            }
        }
    }

    m_pSize = new QComboBox(this);
    // No size is below 0 bytes, so this item lets every size pass.
    m_pSize->addItem(Text("IDS_FILTER_ANY_SIZE", "Any size"), 0ULL);
    // Sizes count 1024 bytes to the KB: "10 KB" stores 10240, and a find of exactly 10240 bytes
    // passes, as the sign in the label says.
    for (const auto& [bytes, text] : {std::pair<qulonglong, const char*>{10 * 1024ULL, "10 KB"},
                                      {50 * 1024ULL, "50 KB"},
                                      {100 * 1024ULL, "100 KB"},
                                      {500 * 1024ULL, "500 KB"},
                                      {1024 * 1024ULL, "1 MB"},
                                      {5 * 1024 * 1024ULL, "5 MB"}})
        m_pSize->addItem(QStringLiteral("\u2265 ") + QLatin1String(text), bytes);

    m_pWidth = PixelBox(this);
    m_pHeight = PixelBox(this);

    m_pStatus = new QComboBox(this);
    // FindStatus values start at 0, so -1 cannot be mistaken for one.
    m_pStatus->addItem(Text("IDS_FILTER_ANY_STATUS", "Any status"), -1);
    m_pStatus->addItem(Text("IDS_STATUS_EXISTING", "Existing"), int(FindStatus::Existing));
    m_pStatus->addItem(Text("IDS_STATUS_DELETED", "Deleted"), int(FindStatus::Deleted));
    m_pStatus->addItem(Text("IDS_STATUS_CARVED", "Carved"), int(FindStatus::Carved));

    m_pOrder = new QComboBox(this);
    m_pOrder->addItem(Text("IDS_SORT_POSITION", "Position on disk"), int(FindOrder::Position));
    m_pOrder->addItem(Text("IDS_SORT_NAME", "Name"), int(FindOrder::Name));
    m_pOrder->addItem(Text("IDS_SORT_SIZE", "Size"), int(FindOrder::Size));
    m_pOrder->addItem(Text("IDS_SORT_TYPE", "Type"), int(FindOrder::Type));
    m_pOrder->addItem(Text("IDS_SORT_DATE_TAKEN", "Date taken"), int(FindOrder::DateTaken));

    for (QComboBox* box : {m_pType, m_pSize, m_pStatus, m_pOrder})
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_pWidth->setToolTip(Text("IDS_FILTER_MIN_WIDTH", "Smallest picture width shown, in pixels"));
    m_pHeight->setToolTip(Text("IDS_FILTER_MIN_HEIGHT", "Smallest picture height shown, in pixels"));

    // Two lines, so that every language fits the page's width: what to show, then the
    // picture size and the order.
    auto* what = new QHBoxLayout;
    what->addWidget(new QLabel(Text("IDS_FILTER_SHOW", "Show:"), this));
    what->addWidget(m_pType);
    what->addWidget(m_pSize);
    what->addWidget(m_pStatus);
    what->addStretch();
    auto* how = new QHBoxLayout;
    how->addWidget(new QLabel(Text("IDS_FILTER_MIN_DIMENSIONS", "At least (px):"), this));
    how->addWidget(m_pWidth);
    how->addWidget(new QLabel(QStringLiteral("x"), this));
    how->addWidget(m_pHeight);
    how->addStretch();
    how->addWidget(new QLabel(Text("IDS_SORT_BY", "Sort by:"), this));
    how->addWidget(m_pOrder);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setSpacing(2);
    layout->addLayout(what);
    layout->addLayout(how);

    // The signals are connected after the boxes are filled. Adding the first item to an empty
    // combo box changes its current index, which would otherwise emit CriteriaChanged during
    // construction.
    const auto changed = [this] { emit CriteriaChanged(); };
    connect(m_pType, &QComboBox::currentIndexChanged, this, changed);
    connect(m_pSize, &QComboBox::currentIndexChanged, this, changed);
    connect(m_pWidth, &QSpinBox::valueChanged, this, changed);
    connect(m_pHeight, &QSpinBox::valueChanged, this, changed);
    connect(m_pStatus, &QComboBox::currentIndexChanged, this, changed);
    // The order has its own signal, so a new sort order can be told from a changed filter.
    connect(m_pOrder, &QComboBox::currentIndexChanged, this, [this] { emit OrderChanged(); });
}

CFindCriteria CFindFilterBar::Criteria() const
{
    CFindCriteria criteria;
    const int type = m_pType->currentData().toInt();
    // Families are tested first because their values lie above the type codes. 0x10001 gives the
    // family with the value 1 and leaves type at FT_NONE; a plain code sets only type; kAllTypes
    // sets neither. Family and type are thus never both set here.
    if (type >= kFamilyBase)
        criteria.family = TypeFamily(type - kFamilyBase);
    else if (type != kAllTypes)
        criteria.type = FileTypeCode(type);
    criteria.minSize = m_pSize->currentData().toULongLong();
    criteria.minWidth = m_pWidth->value();
    criteria.minHeight = m_pHeight->value();
    const int status = m_pStatus->currentData().toInt();
    // For "Any status" the optional stays empty, and Accepts skips the status test.
    if (status >= 0)
        criteria.status = FindStatus(status);
    return criteria;
}

FindOrder CFindFilterBar::Order() const
{
    // The constructor gives each item a FindOrder value and adds Position first, so the box starts
    // on the same order as a new CFindFilterModel.
    return FindOrder(m_pOrder->currentData().toInt());
}
