// The temporary folder and the unique temporary names that the shell thumbnails and the
// media preview use for their copies of finds.
#pragma once

#include <QString>

// This process's private temporary folder, ending in a separator. Made on first use
// inside the base folder (the system's temporary path unless SetTempDirectory named
// another) with an unpredictable name and access for this user alone (0700), so that no
// other user can plant a link or a file among the copies or read them. Empty when it
// cannot be made.
QString TempDirectory();
// Sets the base folder (an empty text: the system's temporary path). A private folder
// made under the previous base is removed first.
void SetTempDirectory(const QString& base);
// Removes the private folder and whatever is still in it; at exit.
void RemoveTempDirectory();

// Creates a new empty file "<prefix><1 to 4 hex digits>.tmp" in the directory, exclusively
// and never through a link, and returns its full path; an empty text when no free name
// can be had. The digits start at a random number. The name is the caller's until it
// deletes the file.
QString CreateUniqueTempFile(const QString& directory, const QString& prefix);
