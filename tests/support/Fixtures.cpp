#include "tests/support/Fixtures.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "tests/TestFolders.h"

namespace fs = std::filesystem;

namespace {

// Made completely, and since the script last changed.
bool Current(const fs::path& folder, const fs::path& script)
{
    std::error_code error;
    const fs::path done = folder / "done";
    return fs::exists(done, error) && fs::last_write_time(done, error) >= fs::last_write_time(script, error);
}

} // namespace

fs::path MakeFixtureFolder(const fs::path& target, const fs::path& script, const std::string& needs)
{
    if (Current(target, script))
        return target;
    fs::create_directories(target.parent_path());
    const fs::path scratch = MakeUniqueFolder(target.parent_path(), target.filename().string() + ".");
    const std::string command = "bash '" + script.string() + "' '" + scratch.string() + "' >/dev/null";
    if (std::system(command.c_str()) != 0) {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
        throw std::runtime_error(script.filename().string() + " failed (" + needs + " needed)");
    }
    std::ofstream(scratch / "done") << "ok\n";
    // A stale folder makes way; a current one that another test put there meanwhile
    // stays, and this copy is thrown away (a folder is never renamed over a full one).
    std::error_code error;
    const fs::path stale = scratch.string() + ".old";
    if (fs::exists(target, error) && !Current(target, script))
        fs::rename(target, stale, error);
    fs::rename(scratch, target, error);
    if (error)
        fs::remove_all(scratch, error);
    fs::remove_all(stale, error);
    if (!Current(target, script))
        throw std::runtime_error(target.filename().string() + " did not appear");
    return target;
}
