/*
 * Serves system error codes and their texts from errno and strerror.
 */
#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

int LastSystemError()
{
    return errno;
}

std::string SystemErrorText(int error)
{
    return std::strerror(error);
}

int SystemErrorFor(CommonError error)
{
    switch (error) {
    case CommonError::IsAFolder: return EISDIR;
    case CommonError::NotAFolder: return ENOTDIR;
    case CommonError::BadHandle: return EBADF;
    case CommonError::NoSpace: return ENOSPC;
    // Leaves the switch to share EIO with any value outside the enum.
    case CommonError::IoError: break;
    }
    return EIO;
}
