// Whether a file belongs to the package manager: read from a dpkg database of the test's
// own, with real links between the folders.
#include "update/PackageFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Builds a small tree in a temporary folder: a database under dpkg/info, two programs in usr/bin,
// and bin as a link to usr/bin. The database starts without a list, so each test writes the ones
// it needs with List().
class PackageFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = fs::path(m_dir.path().toStdString());
        m_database = m_root / "dpkg";
        fs::create_directories(m_database / "info");
        fs::create_directories(m_root / "usr/bin");
        // The link target is relative, so it is resolved from the folder of the link and stays
        // inside the temporary tree.
        fs::create_directory_symlink("usr/bin", m_root / "bin");   // a merged /usr
        std::ofstream(m_root / "usr/bin/snapmend") << "program";
        std::ofstream(m_root / "usr/bin/other") << "program";
    }
    // Writes one path a line after the "/." entry for the root folder. `ending` puts the same kind
    // of content into another sort of database file.
    void List(const std::string& package, const std::vector<fs::path>& paths, const std::string& ending = ".list")
    {
        std::ofstream out(m_database / "info" / (package + ending));
        out << "/.\n";
        for (const fs::path& path : paths)
            out << path.string() << "\n";
    }

    QTemporaryDir m_dir;
    fs::path m_root;
    fs::path m_database;
};

// The list holds only the usr/bin name of the program. The other names differ from it as text, so
// comparing strings without resolving links and ".." would miss them.
TEST_F(PackageFilesTest, AListedFileBelongsToThePackageManagerByEveryNameOfIt)
{
    List("snapmend", {m_root / "usr", m_root / "usr/bin", m_root / "usr/bin/snapmend"});
    EXPECT_TRUE(IsPackageFile(m_root / "usr/bin/snapmend", m_database));
    EXPECT_TRUE(IsPackageFile(m_root / "bin/snapmend", m_database)) << "reached through the link";
    EXPECT_TRUE(IsPackageFile(m_root / "usr/bin/../bin/snapmend", m_database));
    fs::create_symlink(m_root / "usr/bin/snapmend", m_root / "start");
    EXPECT_TRUE(IsPackageFile(m_root / "start", m_database)) << "a link to it";
}

TEST_F(PackageFilesTest, OnlyTheNamedFileCounts)
{
    // dpkg puts the architecture after a colon in the list names of some packages, so this file is
    // snapmend:amd64.list.
    List("snapmend:amd64", {m_root / "usr/bin", m_root / "usr/bin/snapmend"});
    List("notes", {m_root / "usr/bin/other"}, ".md5sums");   // not a list of paths
    EXPECT_TRUE(IsPackageFile(m_root / "usr/bin/snapmend", m_database));
    EXPECT_FALSE(IsPackageFile(m_root / "usr/bin/other", m_database)) << "a folder of a package holds it";
    EXPECT_FALSE(IsPackageFile(m_root / "usr/bin/snap", m_database)) << "a part of a listed name";
    EXPECT_FALSE(IsPackageFile(m_root / "usr/bin/snapmend.upg", m_database));
}

// Two ways to have no entry: a database folder that does not exist, and one whose info folder is
// empty because List() was not called.
TEST_F(PackageFilesTest, WithoutADatabaseNothingBelongsToIt)
{
    EXPECT_FALSE(IsPackageFile(m_root / "usr/bin/snapmend", m_root / "none"));
    EXPECT_FALSE(IsPackageFile(m_root / "usr/bin/snapmend", m_database));
}

// Debian's own database names its own programs (the tests run on Debian).
TEST(PackageFiles, TheSystemDatabaseNamesTheShell)
{
    ASSERT_TRUE(fs::is_directory(fs::path(DPKG_DATABASE_FOLDER) / "info")) << "no dpkg database on this machine";
    // With a merged /usr both names reach the same file, while the database may list just one of
    // them.
    EXPECT_TRUE(IsPackageFile("/bin/sh"));
    EXPECT_TRUE(IsPackageFile("/usr/bin/sh"));
    EXPECT_FALSE(IsPackageFile("/usr/bin/no-such-program-of-any-package"));
}

} // namespace
