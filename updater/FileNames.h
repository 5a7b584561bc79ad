// Names of the files an update list names, and which of them may be written.
#pragma once

#include <QString>

// The file name of a server path: the part after its last "/".
QString FileNameFromServerPath(const QString& strServerPath);

// A FILE value of the update list that may be fetched: no "." or ".." segment, no
// backslash or control character, and a safe file name after the last "/".
bool IsAcceptableServerPath(const QString& strServerPath);

// A name that stays inside the program folder: not empty, not "." or "..", no slash,
// backslash, colon or control character, at most 255 bytes.
bool IsSafeFileName(const QString& strName);
