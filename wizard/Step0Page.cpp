/*
 * Builds the welcome page and ties its check box to the application's update setting. The
 * constructor creates the controls with English texts and numeric ids; OnInitDialog later loads
 * the stored setting into the box and has the page translated under its dialog id. After that,
 * each click carries the box's state to the page's member and on to the application.
 */
#include "wizard/Step0Page.h"

#include "app/SnapmendApp.h"
#include "app/Translate.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {
enum { IDC_TITLE = 1008, IDC_TEXT = 1032, IDC_BEGIN = 1033, IDC_AUTO_UPDATE = 1013 };
}

CStep0Page::CStep0Page(QWidget* parent)
    : CWizardPageBase(IDD, parent)
{
    m_pTitle = new QLabel(QStringLiteral("Welcome to Recovery Wizard"), this);
    auto* text = new QLabel(QStringLiteral(
        "Tarvex Snapmend recovery wizard will guide you through the process of recovering pictures from "
        "digital camera or USB Mass Storage device. You can preview the pictures you want to recover, and "
        "specify a location for them on your storage device."), this);
    auto* begin = new QLabel(QStringLiteral("To begin, click 'Next'."), this);
    m_pUpdateCheck = new QCheckBox(QStringLiteral("Automatically check for updates"), this);
    text->setWordWrap(true);
    begin->setWordWrap(true);
    SetControlId(m_pTitle, IDC_TITLE);
    SetControlId(text, IDC_TEXT);
    SetControlId(begin, IDC_BEGIN);
    SetControlId(m_pUpdateCheck, IDC_AUTO_UPDATE);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 12);
    layout->addWidget(m_pTitle);
    layout->addSpacing(16);
    layout->addWidget(text);
    layout->addSpacing(24);
    layout->addWidget(begin);
    layout->addStretch(1);
    // The switch keeps its distance from the bottom edge when the window is resized.
    layout->addWidget(m_pUpdateCheck);
    layout->addSpacing(18);

    // clicked, unlike toggled, is not emitted by setChecked, so loading the setting in
    // OnInitDialog does not write it back.
    connect(m_pUpdateCheck, &QCheckBox::clicked, this, &CStep0Page::OnUpdateCheckClicked);
}

void CStep0Page::OnInitDialog()
{
    // Without an application object the box stays unchecked and the texts stay as constructed.
    if (CSnapmendApp* app = CSnapmendApp::Instance()) {
        m_bAutoUpdate = app->m_nAutoUpdate;
        // Any non-zero stored value counts as on; after a click the member is exactly 1 or 0.
        m_pUpdateCheck->setChecked(m_bAutoUpdate != 0);
        TranslateDialog(this, IDD);
    }
    ApplyTitleFont(m_pTitle);
}

void CStep0Page::OnSetActive()
{
    SetWizardButtons(PSWIZB_NEXT);
}

void CStep0Page::OnUpdateCheckClicked()
{
    m_bAutoUpdate = m_pUpdateCheck->isChecked() ? 1 : 0;
    if (CSnapmendApp* app = CSnapmendApp::Instance())
        app->SetAutoUpdate(m_bAutoUpdate);   // written at once, even if the wizard is cancelled
}
