/*
 * Runs a page's one-time setup before its first activation and forwards its button requests to the
 * enclosing wizard.
 */
#include "wizard/WizardPageBase.h"

#include "wizard/Wizard.h"

#include <QApplication>
#include <QLabel>

CWizardPageBase::CWizardPageBase(int templateId, QWidget* parent)
    : QWizardPage(parent)
    , m_nTemplateId(templateId)
{
}

void CWizardPageBase::EnsureInitialised()
{
    if (m_bInitialised)
        return;
    // Set before the call, so OnInitDialog re-entering here cannot initialise twice.
    m_bInitialised = true;
    OnInitDialog();
}

void CWizardPageBase::Activate()
{
    EnsureInitialised();
    OnSetActive();
}

CWizard* CWizardPageBase::Wizard() const
{
    // Null outside a wizard, or inside one of another class.
    return qobject_cast<CWizard*>(wizard());
}

void CWizardPageBase::SetWizardButtons(int mask)
{
    if (CWizard* frame = Wizard())
        frame->SetWizardButtons(mask);
}

void ApplyTitleFont(QLabel* title)
{
    // A 30-pixel cell in the default face ("Tahoma" where it is installed).
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Tahoma"), font.family()});
    // Pixel size measures the em, not the cell, so it is below 30.
    font.setPixelSize(24);
    title->setFont(font);
    title->setWordWrap(true);
}
