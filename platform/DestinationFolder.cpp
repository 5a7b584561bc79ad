/*
 * Readies a destination by ruling out one obstacle at a time: something else under that name, a
 * missing folder that cannot be created, a folder that takes no files.
 */
#include "platform/DestinationFolder.h"

#include <filesystem>
#include <system_error>

#include "platform/DiskIdentity.h"
#include "platform/PathText.h"
#include "platform/SystemError.h"

namespace fs = std::filesystem;

EDestinationState PrepareDestinationFolder(const std::string& folderText, std::string& reason)
{
    // "/a/b/" names the folder b: without the separator a file b is seen as what it is.
    fs::path path = Utf8Path(folderText);
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();

    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status) && !fs::is_directory(status)) {
        reason = SystemErrorText(SystemErrorFor(CommonError::NotAFolder));
        return EDestinationState::NOT_A_FOLDER;
    }
    if (!fs::exists(status)) {
        // The status call leaves `error` set for a missing path; create_directories clears it on
        // success, so the check below sees only its own result.
        fs::create_directories(path, error);
        if (error) {
            reason = error.message();
            return EDestinationState::NOT_CREATED;
        }
    }
    if (!FolderTakesFiles(PathUtf8(path), reason))
        return EDestinationState::NOT_WRITABLE;
    return EDestinationState::READY;
}
