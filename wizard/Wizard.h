// The program's main window: the seven-page recovery wizard. It moves between the pages,
// refuses to move on while a page lacks what the next one needs, hands the device and
// the file types to the scan and the destination to the save, asks before it closes, and
// offers the "Menu..." button with the update check, the help and the about box.
#pragma once

#include <QWizard>

class CWizardPageBase;
class CThreadPropertyPage;
class CStep0Page;
class CStep1Page;
class CStep1_2Page;
class CStep2Page;
class CStep3Page;
class CStep4Page;
class CStep5Page;
class QMenu;

class CWizard : public QWizard {
    Q_OBJECT
public:
    explicit CWizard(QWidget* parent = nullptr);
    ~CWizard() override;

    // Adds a page at the next index (0 to 6, in order).
    void AddPage(CWizardPageBase* page);

    // Asks for a button set; handled after the current handler returns. Back 1, Next 2,
    // Finish 4 (in place of Next), disabled Finish 8.
    void SetWizardButtons(int mask);
    int ButtonMask() const { return m_nButtonMask; }

    // True when closing must be refused (the frame stays open).
    bool ConfirmClose(int activeIndex);

    // The pages by index (null when absent or of another class).
    CStep0Page* WelcomePage() const;
    CStep1Page* DevicePage() const;
    CStep1_2Page* FileTypePage() const;
    CStep2Page* ScanPage() const;
    CStep3Page* DestinationPage() const;
    CStep4Page* SavePage() const;
    CStep5Page* CompletionPage() const;

    // The popup of the "Menu..." button (for its commands and for tests).
    QMenu* Menu() const { return m_pMenu; }

    // The button presses as the frame handles them (the buttons call these).
    void OnBack();
    void OnFinish();
    void OnMenuButton();

    void OnCheckForUpdates();
    void OnHelpTopics();
    void OnAbout();

    // Cancel, Escape and the close box: asks first.
    void reject() override;

protected:
    bool validateCurrentPage() override;   // the checks of Next
    void showEvent(QShowEvent* event) override;

private:
    void ApplyWizardButtons(int mask);
    void OnPageChanged(int id);
    bool HandChoicesToScan();
    bool CheckDestination();
    void Warn(const char* key, const char* english);

    int m_nButtonMask = 0;
    QMenu* m_pMenu = nullptr;
    QAction* m_pUpdateAction = nullptr;
    QAction* m_pHelpAction = nullptr;
    QAction* m_pAboutAction = nullptr;
    // The abort question is on screen or its stop is being waited for.
    static bool s_bAbortInProgress;
};
