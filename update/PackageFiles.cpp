/*
 * Answers whether a dpkg file list names a given file by comparing the possible spellings of its
 * path with the lists, line by line. NamesOf builds the spellings once, sorted and without
 * duplicates, because IsPackageFile looks up each list line in them with a binary search and stops
 * at the first match.
 */
#include "update/PackageFiles.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The names dpkg may have for the file: as given, its real path, and each of them with
// or without /usr before the folders that a merged /usr links to.
std::vector<std::string> NamesOf(const fs::path& file)
{
    std::vector<fs::path> paths{fs::absolute(file).lexically_normal()};
    std::error_code error;
    const fs::path real = fs::weakly_canonical(file, error);
    // When the real path cannot be worked out, the absolute path alone is still looked up.
    if (!error)
        paths.push_back(real);
    std::vector<std::string> names;
    for (const fs::path& path : paths) {
        const std::string text = path.string();
        names.push_back(text);
        // /bin/x also yields /usr/bin/x, and /usr/bin/x also yields /bin/x, since substr(4) drops
        // just the "/usr".
        for (const char* top : {"/bin/", "/sbin/", "/lib/", "/lib32/", "/lib64/", "/libx32/"}) {
            const std::string merged = std::string("/usr") + top;
            if (text.rfind(top, 0) == 0)
                names.push_back("/usr" + text);
            else if (text.rfind(merged, 0) == 0)
                names.push_back(text.substr(4));
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace

bool IsPackageFile(const fs::path& file, const fs::path& database)
{
    const std::vector<std::string> names = NamesOf(file);
    std::error_code error;
    // A missing or unreadable folder sets error, which ends the loop and gives false.
    for (fs::directory_iterator it(database / "info", error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".list")
            continue;
        std::ifstream in(it->path());
        for (std::string line; std::getline(in, line);) {
            if (std::binary_search(names.begin(), names.end(), line))
                return true;
        }
    }
    return false;
}
