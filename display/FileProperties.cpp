/*
 * Builds a one-page properties sheet for a single find and runs it modally. The page's constructor
 * lays out empty controls; the values come later, when the sheet's show event calls InitPage, so
 * the entry must be set before showing. Controls carry numeric ids, which serve both the
 * translation step and the lookups by id. Data flows from the entry to the controls and is not
 * written back.
 */
#include "display/FileProperties.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/Translate.h"
#include "display/TypeIcons.h"
#include "engine/DirEntry.h"
#include "engine/Localization.h"

namespace {

// Ids of the captions; the ids of the value controls are in the page class.
enum : int {
    IDC_TYPE_LABEL = 1059,
    IDC_STATUS_LABEL = 1033,
    IDC_LOCATION_LABEL = 1010,
    IDC_SIZE_LABEL = 1064,
    IDC_SIZE_ON_DISK_LABEL = 1065,
    IDC_CREATED_LABEL = 1060,
    IDC_MODIFIED_LABEL = 1061,
    IDC_ACCESSED_LABEL = 1062,
    IDC_ATTRIBUTES_LABEL = 1063,
};

// Bits tested in the entry's m_dwAttributes. A value of 0x21, for example, ticks Read only and
// Archive and leaves Hidden clear.
enum : uint32_t {
    ATTRIBUTE_READ_ONLY = 0x01,
    ATTRIBUTE_HIDDEN = 0x02,
    ATTRIBUTE_ARCHIVE = 0x20,
};

constexpr int kLabelColumnWidth = 92;

// A read-only value that looks like text on the page, as in the system's file
// properties, yet can be selected and copied.
QLineEdit* NewValueEdit(QWidget* parent, bool readOnly)
{
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(readOnly);
    // Without frame and background the edit blends into the page. Click focus keeps these fields
    // out of the Tab order while a click still allows selecting and copying.
    if (readOnly) {
        edit->setFrame(false);
        QPalette flat = edit->palette();
        flat.setColor(QPalette::Base, Qt::transparent);
        edit->setPalette(flat);
        edit->setFocusPolicy(Qt::ClickFocus);
    }
    return edit;
}

QString FromEngine(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// Creates the controls without values. The running row counter places each line, so a row can be
// added or moved without renumbering the others.
CFilePropertyPage::CFilePropertyPage(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("General"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // The caption column keeps at least this width, and the value column takes the remaining
    // width.
    grid->setColumnMinimumWidth(0, kLabelColumnWidth);
    grid->setColumnStretch(1, 1);

    m_pIcon = new QLabel(this);
    m_pIcon->setFixedSize(TYPE_ICON_SIZE, TYPE_ICON_SIZE);
    SetControlId(m_pIcon, IDC_ICON);
    // The name is the one field made editable, and so keeps its frame. Text typed into it stays in
    // the control.
    m_pName = NewValueEdit(this, false);
    SetControlId(m_pName, IDC_NAME);
    grid->addWidget(m_pIcon, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(m_pName, 0, 1);

    int row = 1;
    AddLine(grid, row++);
    m_pType = AddValueRow(grid, row++, QStringLiteral("Type:"), IDC_TYPE_LABEL, IDC_TYPE);
    m_pStatus = AddValueRow(grid, row++, QStringLiteral("Status:"), IDC_STATUS_LABEL, IDC_STATUS);
    m_pLocation = AddValueRow(grid, row++, QStringLiteral("Location:"), IDC_LOCATION_LABEL, IDC_LOCATION);
    // AddValueRow returns only the value control, so the caption is fetched from the grid. The
    // counter has already moved on, hence row - 1.
    m_pLocationLabel = qobject_cast<QLabel*>(grid->itemAtPosition(row - 1, 0)->widget());
    // Caption and value are hidden together; InitPage still fills in the location, so its text can
    // be read through ValueText.
    m_pLocationLabel->hide();
    m_pLocation->hide();
    AddLine(grid, row++);
    m_pSize = AddValueRow(grid, row++, QStringLiteral("Size:"), IDC_SIZE_LABEL, IDC_SIZE);
    m_pSizeOnDisk = AddValueRow(grid, row++, QStringLiteral("Size on disk:"), IDC_SIZE_ON_DISK_LABEL, IDC_SIZE_ON_DISK);
    AddLine(grid, row++);
    m_pCreated = AddValueRow(grid, row++, QStringLiteral("Created:"), IDC_CREATED_LABEL, IDC_CREATED);
    m_pModified = AddValueRow(grid, row++, QStringLiteral("Modified:"), IDC_MODIFIED_LABEL, IDC_MODIFIED);
    m_pAccessed = AddValueRow(grid, row++, QStringLiteral("Accessed:"), IDC_ACCESSED_LABEL, IDC_ACCESSED);
    AddLine(grid, row++);

    auto* attributesLabel = new QLabel(QStringLiteral("Attributes:"), this);
    SetControlId(attributesLabel, IDC_ATTRIBUTES_LABEL);
    m_pReadOnly = new QCheckBox(QStringLiteral("Read only(&R)"), this);
    SetControlId(m_pReadOnly, IDC_READ_ONLY);
    m_pHidden = new QCheckBox(QStringLiteral("Hidden(&H)"), this);
    SetControlId(m_pHidden, IDC_HIDDEN);
    m_pArchive = new QCheckBox(QStringLiteral("Archive(&A)"), this);
    SetControlId(m_pArchive, IDC_ARCHIVE);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(12);
    boxes->addWidget(m_pReadOnly);
    boxes->addWidget(m_pHidden);
    boxes->addWidget(m_pArchive);
    boxes->addStretch(1);
    grid->addWidget(attributesLabel, row, 0);
    grid->addLayout(boxes, row++, 1);
    // The empty row after the last one takes all spare height, which keeps the rows above together
    // at the top.
    grid->setRowStretch(row, 1);
}

// Adds a caption in column 0 and a read-only value in column 1, each with its own id, and returns
// the value so that the caller can fill it later. Both belong to the page as Qt children.
QLineEdit* CFilePropertyPage::AddValueRow(QGridLayout* grid, int row, const QString& label, int labelId, int valueId)
{
    auto* caption = new QLabel(label, this);
    SetControlId(caption, labelId);
    QLineEdit* value = NewValueEdit(this, true);
    SetControlId(value, valueId);
    // A shortcut marked with & in the caption, for instance in a translated text, then moves the
    // focus to the value.
    caption->setBuddy(value);
    grid->addWidget(caption, row, 0);
    grid->addWidget(value, row, 1);
    return value;
}

// Draws a separator across both columns. It needs no id of its own, so the lines share
// IDC_UNNUMBERED.
void CFilePropertyPage::AddLine(QGridLayout* grid, int row)
{
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    SetControlId(line, IDC_UNNUMBERED);
    grid->addWidget(line, row, 0, 1, 2);
}

// Fills the page from the entry, at most once.
void CFilePropertyPage::InitPage()
{
    // Without an entry this returns before the flag is set, so a later call can still fill the
    // page.
    if (m_bInitialised || !m_pEntry)
        return;
    m_bInitialised = true;
    CDirEntry& entry = *m_pEntry;

    // Only the extension counts for a file's icon; the file need not exist.
    const QIcon icon = entry.IsDirectory() ? ShellFolderIcon() : ShellIconForExtension(FromEngine(entry.GetType()));
    m_pIcon->setPixmap(icon.pixmap(TYPE_ICON_SIZE, TYPE_ICON_SIZE));

    m_pName->setText(FromEngine(entry.GetName()));
    m_pType->setText(FromEngine(entry.GetType()));
    m_pStatus->setText(FromEngine(entry.GetStatusText()));
    m_pLocation->setText(FromEngine(entry.GetLocation()));
    m_pSize->setText(FromEngine(entry.GetSizeText(true)));
    m_pSizeOnDisk->setText(FromEngine(entry.GetSizeOnDiskText(true)));
    m_pCreated->setText(FromEngine(entry.GetCreatedText()));
    m_pModified->setText(FromEngine(entry.GetModifiedText()));
    m_pAccessed->setText(FromEngine(entry.GetAccessedText()));
    // Each box shows one bit: a non-zero result of the mask ticks it.
    m_pReadOnly->setChecked(entry.m_dwAttributes & ATTRIBUTE_READ_ONLY);
    m_pHidden->setChecked(entry.m_dwAttributes & ATTRIBUTE_HIDDEN);
    m_pArchive->setChecked(entry.m_dwAttributes & ATTRIBUTE_ARCHIVE);
    // setText leaves the cursor at the end, which would scroll a long value to its tail; moving it
    // to 0 shows the beginning.
    for (QLineEdit* edit : {m_pName, m_pType, m_pStatus, m_pLocation, m_pSize, m_pSizeOnDisk, m_pCreated,
                            m_pModified, m_pAccessed})
        edit->setCursorPosition(0);

    // After the values: a language key for a value control replaces the value.
    TranslateDialog(this, IDD);
}

// Searches the page's edits for the one carrying this id. An unknown id, or one of another sort of
// control, gives an empty string.
QString CFilePropertyPage::ValueText(int controlId) const
{
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        if (edit->property(CONTROL_ID_PROPERTY).toInt() == controlId)
            return edit->text();
    return {};
}

// The same search among the check boxes; an id that is not found counts as not ticked.
bool CFilePropertyPage::IsChecked(int controlId) const
{
    for (QCheckBox* box : findChildren<QCheckBox*>())
        if (box->property(CONTROL_ID_PROPERTY).toInt() == controlId)
            return box->isChecked();
    return false;
}

bool CFilePropertyPage::IsIconSet() const
{
    return !m_pIcon->pixmap().isNull();
}

// Asks for the hidden flag rather than isVisible, which would also be false while the sheet itself
// is not on screen.
bool CFilePropertyPage::IsLocationVisible() const
{
    return !m_pLocation->isHidden() || !m_pLocationLabel->isHidden();
}

// Builds an empty sheet; pages are added afterwards. firstPage is only remembered here, because no
// tab exists yet to select.
CFilePropertySheet::CFilePropertySheet(const QString& caption, bool showOk, QWidget* parent, int firstPage)
    : QDialog(parent), m_bShowOk(showOk), m_nFirstPage(firstPage)
{
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_pTabs = new QTabWidget(this);
    // Apply is not offered at all; OK only when asked for. Nothing is ever written.
    m_pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The OK button is created in any case and merely hidden, so code that looks it up still finds
    // it.
    m_pButtons->button(QDialogButtonBox::Ok)->setVisible(m_bShowOk);
    m_pButtons->button(QDialogButtonBox::Ok)->setProperty(CONTROL_ID_PROPERTY, 1);
    m_pButtons->button(QDialogButtonBox::Cancel)->setProperty(CONTROL_ID_PROPERTY, 2);
    connect(m_pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_pTabs, 1);
    layout->addWidget(m_pButtons);
}

// The tab takes the page's window title, which may change during InitPage; showEvent then sets the
// tab text again. addTab makes the tab widget the page's owner.
void CFilePropertySheet::AddPage(CFilePropertyPage* page)
{
    m_pTabs->addTab(page, page->windowTitle());
}

// Gives null for an index out of range, since QTabWidget returns null there and the cast passes it
// on.
CFilePropertyPage* CFilePropertySheet::Page(int index) const
{
    return qobject_cast<CFilePropertyPage*>(m_pTabs->widget(index));
}

// Initialises the pages before the base class handles the event, so the values are in place when
// the sheet appears. A repeated show comes through here again; InitPage then returns early, and
// the first page is selected anew.
void CFilePropertySheet::showEvent(QShowEvent* event)
{
    for (int i = 0; i < m_pTabs->count(); ++i)
        if (CFilePropertyPage* page = Page(i)) {
            page->InitPage();
            m_pTabs->setTabText(i, page->windowTitle());   // the language file may rename it
        }
    // An index that fits no tab leaves the current selection alone.
    if (m_nFirstPage >= 0 && m_nFirstPage < m_pTabs->count())
        m_pTabs->setCurrentIndex(m_nFirstPage);
    QDialog::showEvent(event);
}

bool ShowFileProperties(const QList<CDirEntry*>& selection)
{
    // Refuses an empty or multiple selection, and a single null entry.
    if (selection.size() != 1 || !selection.front())
        return false;
    const QString caption = FromEngine(LoadLangString("IDS_FILE_PROERITIES_SHEET", "Properties"));
    CFilePropertySheet sheet(caption, false, nullptr, 0);
    // Allocated on the heap because the sheet takes ownership and deletes it; the sheet itself
    // lives on the stack.
    auto* page = new CFilePropertyPage;
    page->SetEntry(selection.front());
    sheet.AddPage(page);
    // Blocks until the sheet is closed. The page holds a plain pointer to the entry, so the entry
    // must stay alive until this returns.
    sheet.exec();
    return true;
}
