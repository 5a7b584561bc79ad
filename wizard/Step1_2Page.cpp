/*
 * Lets the user tick the file types to search for, in a grouped list whose rows can be read and
 * set by number. The constructor makes an item for each row the type groups cover and collects the
 * items in m_rows, where IsRowChecked and SetRowChecked look them up. The ticks are kept in the
 * tree items alone, so there is no second copy to keep in step.
 */
#include "wizard/Step1_2Page.h"

#include "app/Language.h"
#include "app/Translate.h"
#include "engine/FileTypes.h"
#include "wizard/Artwork.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
enum {
    IDC_TYPE_LIST = 1026,
    IDC_AVAILABLE = 1039,
    IDC_NOTE_FRAME = 1050,
    IDC_NOTE = 1040,
    IDC_NOTE_TEXT = 1041,
    IDC_SELECT_ALL = 1031,
};
}

CStep1_2Page::CStep1_2Page(QWidget* parent)
    : CWizardPageBase(IDD, parent)
{
    setTitle(LoadLangQString("IDS_PAGE1_2_HEADERTITLE", QStringLiteral("Select file types you need to recover")));
    setSubTitle(LoadLangQString("IDS_PAGE1_2_HEADERSUBTITLE",
        QStringLiteral("Specify file types that should be searched for and recovered. To start searching, click 'Next'.")));

    auto* available = new QLabel(QStringLiteral("Available file type"), this);
    SetControlId(available, IDC_AVAILABLE);
    available->hide();

    m_pList = new QTreeWidget(this);
    SetControlId(m_pList, IDC_TYPE_LIST);
    m_pList->setColumnCount(1);
    m_pList->setHeaderLabels({QStringLiteral("FileType")});
    m_pList->setHeaderHidden(true);
    m_pList->setRootIsDecorated(false);
    m_pList->setItemsExpandable(false);
    m_pList->setIndentation(10);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setIconSize(QSize(16, 16));

    m_pSelectAll = new QCheckBox(QStringLiteral("Select all file type"), this);
    SetControlId(m_pSelectAll, IDC_SELECT_ALL);

    auto* note = new QGroupBox(this);
    SetControlId(note, IDC_NOTE_FRAME);
    auto* noteTitle = new QLabel(QStringLiteral("Note:"), note);
    SetControlId(noteTitle, IDC_NOTE);
    QFont bold = noteTitle->font();
    bold.setBold(true);
    noteTitle->setFont(bold);
    auto* noteText = new QLabel(QStringLiteral(
        "If you only want to recover jpg files, make sure you select jpg only. This will greatly improve the "
        "searching performance."), note);
    noteText->setWordWrap(true);
    SetControlId(noteText, IDC_NOTE_TEXT);
    auto* noteLayout = new QVBoxLayout(note);
    noteLayout->addWidget(noteTitle);
    noteLayout->addWidget(noteText);
    noteLayout->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(m_pList, 1);
    left->addWidget(m_pSelectAll);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 54);
    layout->addWidget(note, 46);

    // The rows exist from the start, so the frame can read them whichever pages were shown.
    for (const TypeGroup& group : TypeGroups()) {
        auto* header = new QTreeWidgetItem(m_pList);
        header->setText(0, LoadLangQString(group.langKey, QString::fromUtf8(group.defaultTitle)));
        // A header can be neither selected nor ticked; it has no check state and therefore shows
        // no box.
        header->setFlags(Qt::ItemIsEnabled);
        QFont font = header->font(0);
        font.setBold(true);
        header->setFont(0, font);
        header->setForeground(0, m_pList->palette().color(QPalette::Link));
        // lastRow is included. Items are appended in group order, so a position in m_rows equals
        // the table row only while the groups cover the rows from 0 upwards without gaps. Groups
        // of 0 to 3 and 4 to 6 put row 4 at position 4; if the second began at 5, position 4 would
        // hold row 5.
        for (int row = group.firstRow; row <= group.lastRow; ++row) {
            const TypeRow& type = TypeRows()[row];
            auto* item = new QTreeWidgetItem(header);
            item->setText(0, QString::fromUtf8(type.description));
            item->setIcon(0, FileTypeIcon(QString::fromUtf8(type.extension)));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // The state has to be set even for unticked rows, because Qt draws no check box for an
            // item without one. JPG alone starts ticked.
            item->setCheckState(0, row == ROW_JPG ? Qt::Checked : Qt::Unchecked);
            m_rows << item;
        }
    }
    m_pList->expandAll();

    connect(m_pSelectAll, &QCheckBox::clicked, this, &CStep1_2Page::OnSelectAllClicked);
}

void CStep1_2Page::OnInitDialog()
{
    TranslateDialog(this, IDD);
}

void CStep1_2Page::OnSetActive()
{
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
}

bool CStep1_2Page::IsRowChecked(int row) const
{
    // value() gives null for a number outside the list, so an unknown row reads as unchecked.
    QTreeWidgetItem* item = m_rows.value(row);
    return item && item->checkState(0) == Qt::Checked;
}

void CStep1_2Page::SetRowChecked(int row, bool checked)
{
    // A row number outside the list is ignored.
    if (QTreeWidgetItem* item = m_rows.value(row))
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Clearing the box unticks the JPG row as well, so two clicks leave no type ticked; the earlier
// choice is not restored.
void CStep1_2Page::OnSelectAllClicked()
{
    // Every row follows the box; the box itself does not follow single rows.
    const bool checked = m_pSelectAll->isChecked();
    for (int row = 0; row < m_rows.size(); ++row)
        SetRowChecked(row, checked);
}
