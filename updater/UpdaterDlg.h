// Upkeeper's window: shows the installed version, checks the update server, and on the
// user's word closes a running Snapmend and installs the listed files.
//
// The action button's caption tells the state: "Next" (no check yet), "Update(&U)" (a
// newer version was found), "Complete(&O)" (the update ended), or "Next" disabled
// (nothing installed, already the newest version, or a newer version of a program that
// the system's package manager installed, which is updated there and not here).
#pragma once

#include "update/UpdateHelper.h"
#include "updater/FileDownloader.h"

#include <QDialog>

#include <sys/types.h>

#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

class CUpdaterDlg : public QDialog, private IUpdateView {
    Q_OBJECT

public:
    enum class State { Check, Update, Complete, Disabled };

    // Upkeeper's exit status when it left a newer version alone because the installed
    // program belongs to the system's package manager (else 0).
    static constexpr int EXIT_PACKAGE_MANAGED = 3;

    explicit CUpdaterDlg(bool bQuiet, QWidget* pParent = nullptr);
    ~CUpdaterDlg() override;

    // Reads the installed version and prepares the connection; in quiet mode the check
    // is queued to start as soon as the window's event loop runs.
    void InitDialog();

    // The action button, as if the user had pressed it.
    void OnAction();

    State GetState() const { return m_eState; }
    QString GetStatusText() const;
    QString GetActionText() const;
    bool IsActionEnabled() const;
    QStringList GetInstalledLines() const;
    int GetProgress() const;
    bool IsQuiet() const { return m_bQuiet; }
    int GetExitStatus() const { return m_nExitStatus; }
    CUpdateHelper& GetHelper() { return m_helper; }

    static QString Caption() { return QStringLiteral("Tarvex Upkeeper"); }

protected:
    // The user's answers and the boxes the update shows; tests replace them.
    virtual bool AskToCloseRunningProgram(const QString& strQuestion);
    virtual void ShowNetworkError(const QString& strText);
    void ShowStopBox(const QString& strText) override;
    // The running Snapmend processes, the first of them is the one to close.
    virtual std::vector<pid_t> FindRunningProgram();
    virtual void ShowAbout();

    void reject() override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;

private:
    void RunCheck();
    void RunUpdate();
    void FinishUpdate(bool bCompleted);
    void SetState(State eState);
    void SetStatus(const QString& strText) override;
    void SetProgress(int nPercent) override;

    bool m_bQuiet;
    bool m_bBusy = false;
    bool m_bCloseWhenIdle = false;
    State m_eState = State::Check;
    int m_nExitStatus = 0;
    CUpdateHelper m_helper;

    QListWidget* m_pInstalled = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QLabel* m_pStatus = nullptr;
    QPushButton* m_pAction = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPushButton* m_pAbout = nullptr;
};
