/*
 * Keeps the destination folder in m_strFolder, beginning with the user's documents folder, and
 * shows it in a label. A choice made in OnBrowse goes through SetFolder, which changes the stored
 * path and the label together. The stored form uses forward slashes and ends with one, and the
 * save page reads it straight from the member; the platform's own separators are for display only.
 */
#include "wizard/Step3Page.h"

#include "app/Language.h"
#include "app/Translate.h"

#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
enum {
    IDC_SAVE_TEXT = 1044,
    IDC_FRAME = 1042,
    IDC_LOCATION = 1043,
    IDC_PATH = 1010,
    IDC_BROWSE = 1009,
    IDC_NOTICE = 1045,
};

// Turns "/home/a" into "/home/a/" and leaves "/" alone. Empty stays empty, since adding a slash
// would turn "no folder" into the root folder.
QString WithSeparator(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}
}

CStep3Page::CStep3Page(QWidget* parent)
    : CWizardPageBase(IDD, parent)
{
    setTitle(LoadLangQString("IDS_PAGE3_HEADERTITLE", QStringLiteral("Recover pictures")));
    setSubTitle(LoadLangQString("IDS_PAGE3_HEADERSUBTITLE",
        QStringLiteral("Select the location of your hard drive where you want to save the recovered pictures and "
                       "click 'Next'")));
    // Qt gives an empty path when it cannot determine the location; the folder is then empty until
    // one is chosen.
    m_strFolder = WithSeparator(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));

    auto* frame = new QGroupBox(QStringLiteral("Destination folder"), this);
    SetControlId(frame, IDC_FRAME);
    auto* location = new QLabel(QStringLiteral("Location:"), frame);
    SetControlId(location, IDC_LOCATION);
    // Hidden and also left out of frameLayout, so showing it would need a place there first.
    location->hide();
    m_pPath = new QLabel(QStringLiteral("Static"), frame);
    SetControlId(m_pPath, IDC_PATH);
    m_pPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pPath->setMinimumWidth(200);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), frame);
    SetControlId(browse, IDC_BROWSE);
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(12, 16, 12, 16);
    frameLayout->addWidget(m_pPath, 1);
    frameLayout->addWidget(browse);

    auto* saveText = new QLabel(QStringLiteral("Tarvex Snapmend will save pictures that selected to your storage device."), this);
    SetControlId(saveText, IDC_SAVE_TEXT);
    saveText->setWordWrap(true);
    auto* notice = new QLabel(QStringLiteral(
        "Notice: It is recommended to save the lost/deleted pictures on another drive! Otherwise other lost/deleted "
        "pictures could be overwritten."), this);
    SetControlId(notice, IDC_NOTICE);
    notice->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addSpacing(12);
    layout->addWidget(frame);
    layout->addSpacing(24);
    layout->addWidget(saveText);
    layout->addWidget(notice);
    layout->addStretch();

    connect(browse, &QPushButton::clicked, this, &CStep3Page::OnBrowse);
}

void CStep3Page::OnInitDialog()
{
    TranslateDialog(this, IDD);
}

void CStep3Page::OnSetActive()
{
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    // Read again at each showing, because m_strFolder is public and can be set without SetFolder.
    m_pPath->setText(QDir::toNativeSeparators(m_strFolder));
}

void CStep3Page::SetFolder(const QString& folder)
{
    // The cut comes before the separator is added, so even a shortened path ends with one and can
    // be 4097 characters long.
    m_strFolder = WithSeparator(folder.left(4096));
    m_pPath->setText(QDir::toNativeSeparators(m_strFolder));
}

void CStep3Page::OnBrowse()
{
    // The chooser opens where the current choice lies (or the home folder), which is
    // where a user looks first; it offers folders of the file system only.
    const QString start = m_strFolder.isEmpty() ? QDir::homePath() : m_strFolder;
    const QString chosen = QFileDialog::getExistingDirectory(
        this, LoadLangQString("IDS_PAGE3_BROWSE_BUTTON", QStringLiteral("Select folder")), start);
    if (chosen.isEmpty())
        return;   // cancelled: nothing changes
    SetFolder(chosen);
}
