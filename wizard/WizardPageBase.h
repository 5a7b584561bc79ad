// The common base of the seven wizard pages: a one-time initialisation when the page is
// first shown (the dialog's creation), an activation handler for every time it becomes
// the current page, and the way to ask the frame for a button set.
#pragma once

#include <QWizardPage>

class CWizard;

// Page indices; the frame's decisions are keyed on them.
enum WizardPageIndex : int {
    PAGE_WELCOME = 0,
    PAGE_DEVICE = 1,
    PAGE_FILE_TYPES = 2,
    PAGE_SCAN = 3,
    PAGE_DESTINATION = 4,
    PAGE_SAVE = 5,
    PAGE_COMPLETION = 6,
    WIZARD_PAGE_COUNT = 7,
};

// The button mask of SetWizardButtons.
enum : int {
    PSWIZB_BACK = 1,
    PSWIZB_NEXT = 2,
    PSWIZB_FINISH = 4,
    PSWIZB_DISABLEDFINISH = 8,
};

class CWizardPageBase : public QWizardPage {
    Q_OBJECT
public:
    explicit CWizardPageBase(int templateId, QWidget* parent = nullptr);

    int TemplateId() const { return m_nTemplateId; }

    // Called by the frame when the page becomes the current page.
    void Activate();
    bool IsInitialised() const { return m_bInitialised; }

    // Creates the page's controls' state (once); tests call it to use a page alone.
    void EnsureInitialised();

protected:
    // Once, before the first activation (the dialog's creation).
    virtual void OnInitDialog() {}
    // Every time the page becomes active.
    virtual void OnSetActive() {}

    CWizard* Wizard() const;
    // Posted to the frame; nothing happens for a page outside a frame.
    void SetWizardButtons(int mask);

private:
    int m_nTemplateId;
    bool m_bInitialised = false;
};

// A label in the big font of the exterior pages' titles.
class QLabel;
void ApplyTitleFont(QLabel* title);
