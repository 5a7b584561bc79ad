// The destination page: the folder the recovered finds are saved into.
#pragma once

#include "wizard/WizardPageBase.h"

class QLabel;

class CStep3Page : public CWizardPageBase {
    Q_OBJECT
public:
    enum { IDD = 107 };
    explicit CStep3Page(QWidget* parent = nullptr);

    // The destination folder, ending with a separator once set; empty when none.
    QString m_strFolder;
    // Takes a chosen folder (as the chooser gives it) and shows it.
    void SetFolder(const QString& folder);
    void OnBrowse();
    QLabel* PathText() const { return m_pPath; }

protected:
    void OnInitDialog() override;
    void OnSetActive() override;

private:
    QLabel* m_pPath = nullptr;
};
