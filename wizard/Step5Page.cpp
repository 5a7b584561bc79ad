/*
 * Reports how the save batch ended. OnSetActive reads the save page's three counters through the
 * wizard frame and rewrites both labels, so going back and saving again brings fresh numbers. The
 * checkbox has no effect by itself: CWizard::OnFinish reads it through BrowseChecked and opens the
 * folder.
 */
#include "wizard/Step5Page.h"

#include "app/Language.h"
#include "app/Translate.h"
#include "wizard/Step4Page.h"
#include "wizard/Wizard.h"

#include <QCheckBox>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

namespace {
enum { IDC_TEXT = 1048, IDC_TITLE = 1012, IDC_RESULT = 1034, IDC_BROWSE = 1011 };
}

CStep5Page::CStep5Page(QWidget* parent)
    : CWizardPageBase(IDD, parent)
{
    m_pTitle = new QLabel(QStringLiteral("Completing recovery Wizard"), this);
    SetControlId(m_pTitle, IDC_TITLE);
    auto* text = new QLabel(QStringLiteral("Your lost pictures have been recovered to your storage device"), this);
    text->setWordWrap(true);
    SetControlId(text, IDC_TEXT);
    m_pResult = new QLabel(QStringLiteral("pictures recovered:"), this);
    SetControlId(m_pResult, IDC_RESULT);
    // Gets its text in OnSetActive; while hidden it takes no room in the layout.
    m_pDetail = new QLabel(this);
    m_pDetail->setWordWrap(true);
    m_pDetail->hide();
    m_pBrowse = new QCheckBox(QStringLiteral("Browse your recovered pictures"), this);
    m_pBrowse->setChecked(true);
    SetControlId(m_pBrowse, IDC_BROWSE);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 12);
    layout->addWidget(m_pTitle);
    layout->addSpacing(16);
    layout->addWidget(text);
    layout->addSpacing(16);
    layout->addWidget(m_pResult);
    layout->addWidget(m_pDetail);
    layout->addStretch(1);
    layout->addWidget(m_pBrowse);
    layout->addSpacing(18);
}

void CStep5Page::OnInitDialog()
{
    ApplyTitleFont(m_pTitle);
    TranslateDialog(this, IDD);
}

void CStep5Page::OnSetActive()
{
    SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    // The counts stay 0 when there is no wizard frame or no save page, and the result line then
    // reports 0.
    int saved = 0, kept = 0, notSaved = 0;
    if (CWizard* frame = Wizard(); frame && frame->SavePage()) {
        saved = frame->SavePage()->m_nSaved;
        kept = frame->SavePage()->m_nKept;
        notSaved = frame->SavePage()->m_nNotSaved;
    }
    // Replaces %d as plain text, so the number can stand anywhere in a translated line. With the
    // English texts, 12 saved, 3 kept and 0 not saved give "Recovered 12 pictures" and the single
    // detail line "3 already in the folder were kept".
    auto counted = [](const char* key, const char* english, int count) {
        QString line = LoadLangQString(key, QString::fromUtf8(english));
        return line.replace(QStringLiteral("%d"), QString::number(count));
    };
    // The pictures really written; what stayed as it was or failed is said apart.
    m_pResult->setText(counted("IDS_RECOVERY_COMPLETE", "Recovered %d pictures", saved));
    QStringList details;
    if (kept)
        details << counted("IDS_RECOVERY_KEPT", "%d already in the folder were kept", kept);
    if (notSaved)
        details << counted("IDS_RECOVERY_NOT_SAVED", "%d could not be saved", notSaved);
    m_pDetail->setText(details.join(QLatin1Char('\n')));
    m_pDetail->setVisible(!details.isEmpty());
}

bool CStep5Page::BrowseChecked() const
{
    return m_pBrowse->isChecked();
}
