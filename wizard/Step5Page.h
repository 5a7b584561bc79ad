// The completion page: how many finds were saved, and the switch that opens the folder
// when the wizard finishes.
#pragma once

#include "wizard/WizardPageBase.h"

class QCheckBox;
class QLabel;

class CStep5Page : public CWizardPageBase {
    Q_OBJECT
public:
    enum { IDD = 111 };
    explicit CStep5Page(QWidget* parent = nullptr);

    bool BrowseChecked() const;
    QLabel* ResultText() const { return m_pResult; }
    // Below the result: the finds whose existing file was kept and those not saved;
    // hidden when there are none.
    QLabel* DetailText() const { return m_pDetail; }
    QCheckBox* BrowseBox() const { return m_pBrowse; }

protected:
    void OnInitDialog() override;
    void OnSetActive() override;

private:
    QLabel* m_pTitle = nullptr;
    QLabel* m_pResult = nullptr;
    QLabel* m_pDetail = nullptr;
    QCheckBox* m_pBrowse = nullptr;
};
