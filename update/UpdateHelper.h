// The update check shared by Snapmend and its updater, Upkeeper.
//
// The check reads the product version embedded in the installed program file
// ("snapmend", looked up in the current directory first, then in the folder of the
// running program), fetches the update list "//update_v1//snapmend_update.ini" and its
// signature ("...ini.sig") from the update server over plain HTTP, believes the list only
// when the server answered 200 and the signature is the maker's (UpdateList.h), keeps it
// as "snapmend_update.ini" in the temporary folder, and compares the list's VERSION with
// the installed version as numbers.
//
// Snapmend uses only the two static calls:
//
//     if (AutoUpdate setting is on && CUpdateHelper::CheckForUpdate())
//         CUpdateHelper::StartUpdater(true);    // at start-up: Upkeeper in quiet mode
//     CUpdateHelper::StartUpdater(false);       // menu "Check for Updates..."
//
// CheckForUpdate blocks the calling thread until the check ends (a connection attempt
// waits at most 30 s and is retried once; a server that stops sending is given up after
// 30 s of silence). It shows nothing and touches no widget, so it may also run on a
// worker thread. Upkeeper drives the single steps itself, with error reports on.
#pragma once

#include "update/HttpSession.h"
#include "update/UpdateList.h"
#include "update/UpdateSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class CUpdateHelper {
public:
    // The installed program's file name, the updater's, and the update list's names.
    static constexpr const char* PROGRAM_FILE_NAME = "snapmend";
    static constexpr const char* UPDATER_FILE_NAME = "upkeeper";
    static constexpr const char* UPDATE_LIST_NAME = "snapmend_update.ini";
    static constexpr const char* UPDATE_LIST_PATH = "//update_v1//snapmend_update.ini";
    static constexpr const char* UPDATE_LIST_SIGNATURE_PATH = "//update_v1//snapmend_update.ini.sig";
    static constexpr const char* UPDATE_LIST_SECTION = CUpdateList::SECTION;

    CUpdateHelper();                                   // server and key from the settings
    explicit CUpdateHelper(const CUpdateSettings& settings);
    ~CUpdateHelper();
    CUpdateHelper(const CUpdateHelper&) = delete;
    CUpdateHelper& operator=(const CUpdateHelper&) = delete;

    // Fills the temporary and program folders and the local version, and prepares the
    // connection. False when the program file or its version is missing (then nothing
    // touches the network) or when the server setting is unusable.
    bool ConnectToServer(bool bReportErrors);
    // Fetches the update list and its signature. False (reported when asked) when the
    // list cannot be fetched or the server answers anything but 200 for it: an error
    // page is never taken for a list. A missing signature is not an error here; the list
    // then fails its check.
    bool RequestUpdateList(bool bReportErrors);
    // Checks the fetched list (CheckUpdateList: the maker's signature, a VERSION strictly
    // greater than the local version, a size and SHA-256 for every file). A list whose
    // signature holds is stored in the temporary folder and its VERSION (default "1.000")
    // becomes the server version; anything else is neither stored nor read. True only
    // when every check passed; GetListVerdict() tells why not.
    bool IsNewerVersion();
    UpdateListVerdict GetListVerdict() const { return m_eListVerdict; }
    // The list that passed IsNewerVersion, as its bytes and parsed; empty before.
    const QByteArray& GetVerifiedList() const { return m_verifiedList; }
    const CUpdateList& GetUpdateList() const { return m_updateList; }

    // The whole silent check: connect, request, compare. False as soon as a step fails.
    static bool CheckForUpdate();
    // Starts Upkeeper ("upkeeper" beside the running program, else in the current
    // directory, else on the search path) with the single argument q when bQuiet, does
    // not wait for it. True when the process was started.
    static bool StartUpdater(bool bQuiet);

    const QString& GetLocalVersion() const { return m_strLocalVersion; }
    const QString& GetServerVersion() const { return m_strServerVersion; }
    // Both folders end with a slash.
    const QString& GetTempFolder() const { return m_strTempFolder; }
    const QString& GetProgramFolder() const { return m_strProgramFolder; }
    QString GetUpdateListPath() const { return m_strTempFolder + QLatin1String(UPDATE_LIST_NAME); }
    const CUpdateSettings& GetSettings() const { return m_settings; }

    // A GET for another path on the same server (the updater's downloads). Network
    // errors are reported when the reporter is set and bReportErrors is true.
    HttpResult Download(const QString& strServerPath, IHttpReceiver& receiver, bool bReportErrors);

    // Shows a network error to the user (Upkeeper: a message box). Not set: silent.
    void SetErrorReporter(std::function<void(const QString&)> fnReport) { m_fnReport = std::move(fnReport); }
    // Called often while a request runs, so that a window stays responsive.
    void SetEventPump(std::function<void()> fnPump);
    void SetTimeouts(const HttpTimeouts& timeouts);

    // The folders where the installed program is looked for, in order: the current
    // directory, then the folder of the running program.
    static QStringList ProgramFolderCandidates();
    // The first candidate folder whose "snapmend" carries a version (and that version);
    // without one, the first candidate and an empty version. Folders end with a slash.
    static QString FindProgramFolder(const QStringList& candidates, QString* pVersion);

private:
    void Report(bool bReportErrors, const QString& strText) const;

    CUpdateSettings m_settings;
    CHttpSession m_session;
    bool m_bConnected = false;
    bool m_bHaveResponse = false;
    QByteArray m_response;
    QByteArray m_signature;
    UpdateListVerdict m_eListVerdict = UpdateListVerdict::BadSignature;
    QByteArray m_verifiedList;
    CUpdateList m_updateList;

    QString m_strTempFolder;
    QString m_strProgramFolder;
    QString m_strLocalVersion;
    QString m_strServerVersion;
    std::function<void(const QString&)> m_fnReport;
};
