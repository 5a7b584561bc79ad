// Whether a file belongs to the system's package manager: Debian's dpkg keeps, for every
// installed package, the list of its paths in <database>/info/<package>.list (one path a
// line). A file named there must be changed by the package manager only: replacing it by
// hand leaves dpkg's records wrong, and the next upgrade or removal acts on a file it
// does not know.
//
// The lists are read as files; no program is run.
#pragma once

#include <filesystem>

// Where dpkg keeps its records on Debian and its derivatives.
inline constexpr const char* DPKG_DATABASE_FOLDER = "/var/lib/dpkg";

// True when a package list of the dpkg database in `database` names `file`, by the path
// as given or by its real path (links resolved), either side of the merged /usr (dpkg may
// list /bin/x for what is reached as /usr/bin/x). False when there is no such database.
bool IsPackageFile(const std::filesystem::path& file,
                   const std::filesystem::path& database = DPKG_DATABASE_FOLDER);
