// Downloads one file of the update list into the program folder and installs it.
//
// The file arrives as name + ".upg" beside its target. Before it may replace anything it
// must have exactly the size and SHA-256 that the (signed) update list gives for it, and
// its detached Ed25519 signature (the server path + ".sig", 64 bytes) must verify against
// the maker's public key. A verified copy then replaces an existing target in one atomic
// rename, taking over the target's permissions; a copy whose target does not exist, or
// cannot be replaced, stays as name + ".upg". A copy that fails a check is deleted.
#pragma once

#include <QString>

class CUpdateHelper;
struct CUpdateListFile;

// What the download shows the user.
class IUpdateView {
public:
    virtual ~IUpdateView() = default;
    virtual void SetStatus(const QString& strText) = 0;
    virtual void SetProgress(int nPercent) = 0;
    // A message box with a stop icon.
    virtual void ShowStopBox(const QString& strText) = 0;
};

enum class DownloadResult {
    Installed,      // the target was replaced
    KeptAsUpg,      // verified, left as name + ".upg" (no target yet, or it cannot be replaced)
    RefusedName,    // the name would leave the program folder
    NotFound,       // the server answered 404
    ServerError,    // another answer than success
    NetworkError,   // reported through the helper's error reporter
    CannotWrite,    // name + ".upg" could not be created or written
    BadSignature,   // missing or invalid signature: the copy was deleted
    NotAsListed,    // size or SHA-256 differ from the list: the copy was deleted
};

inline bool Succeeded(DownloadResult result)
{
    return result == DownloadResult::Installed || result == DownloadResult::KeptAsUpg;
}

class CFileDownloader {
public:
    CFileDownloader(CUpdateHelper& helper, IUpdateView& view) : m_helper(helper), m_view(view) {}

    // A file of the update list that passed its checks (every file has its checksum).
    DownloadResult DownloadFile(const CUpdateListFile& file);

private:
    bool FetchSignature(const QString& strServerPath, QByteArray& signature);

    CUpdateHelper& m_helper;
    IUpdateView& m_view;
};
