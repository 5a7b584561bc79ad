// The temporary directory and the platform's unique temporary names, as the shell
// thumbnails and the media preview use them.
#pragma once

#include <QString>

// The process-wide temporary directory, ending in a separator. Set once at start-up;
// until then (and when set to an empty text) the system's temporary path.
QString TempDirectory();
void SetTempDirectory(const QString& directory);

// Creates a new empty file "<prefix><1 to 4 hex digits>.tmp" in the directory and
// returns its full path; an empty text when no free name can be had. The name is the
// caller's until it deletes the file.
QString CreateUniqueTempFile(const QString& directory, const QString& prefix);
