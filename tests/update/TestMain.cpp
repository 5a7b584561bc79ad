// The update tests run with a QCoreApplication, with settings and temporary files in a
// private folder, so that no real user setting or update list is read or changed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    QDir(scratch.path()).mkdir(QStringLiteral("config"));
    QDir(scratch.path()).mkdir(QStringLiteral("tmp"));
    qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("TMPDIR", scratch.filePath(QStringLiteral("tmp")).toLocal8Bit());
    qputenv("no_proxy", "127.0.0.1,localhost");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
