// The system's own error numbers as text: errno values on Linux, GetLastError() codes on
// Windows. Errors that the engine hands on (a failed write, a folder that cannot be
// opened) carry such a number and this text.
#pragma once

#include <string>

// The error number of the system call that just failed.
int LastSystemError();

// The system's text for the number, in one line, without a final period or line break.
std::string SystemErrorText(int error);

// Numbers the engine itself has to name (a name that is a folder, a file being closed
// twice, a disk that took fewer bytes than it was given, a folder's name held by a file).
enum class CommonError { IsAFolder, NotAFolder, BadHandle, IoError, NoSpace };
int SystemErrorFor(CommonError error);
