#include "platform/DestinationFolder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

EDestinationState PrepareDestinationFolder(const std::string& folderText, std::string& reason)
{
    // "/a/b/" names the folder b: without the separator a file b is seen as what it is.
    fs::path path(folderText);
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    const std::string folder = path.string();

    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (fs::exists(status) && !fs::is_directory(status)) {
        reason = std::strerror(ENOTDIR);
        return EDestinationState::NOT_A_FOLDER;
    }
    if (!fs::exists(status)) {
        fs::create_directories(folder, error);
        if (error) {
            reason = error.message();
            return EDestinationState::NOT_CREATED;
        }
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        reason = std::strerror(errno);
        return EDestinationState::NOT_WRITABLE;
    }
    // Root passes the rights test everywhere; a read-only file system still refuses it.
    struct statvfs volume {};
    if (::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY)) {
        reason = std::strerror(EROFS);
        return EDestinationState::NOT_WRITABLE;
    }
    return EDestinationState::READY;
}
