// The welcome page: greets the user and holds the automatic-update switch.
#pragma once

#include "wizard/WizardPageBase.h"

class QCheckBox;
class QLabel;

class CStep0Page : public CWizardPageBase {
    Q_OBJECT
public:
    enum { IDD = 109 };
    explicit CStep0Page(QWidget* parent = nullptr);

    int m_bAutoUpdate = 0;
    QCheckBox* UpdateCheckBox() const { return m_pUpdateCheck; }

protected:
    void OnInitDialog() override;
    void OnSetActive() override;

private:
    void OnUpdateCheckClicked();

    QLabel* m_pTitle = nullptr;
    QCheckBox* m_pUpdateCheck = nullptr;
};
