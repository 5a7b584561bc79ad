// The read-only device over real block devices (loop devices), descriptors handed over by
// udisks2, and what Linux alone can show: the descriptor's own access mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

#include "sources/Source.h"
#include "platform/BlockDevices.h"
#include "platform/Device.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Creates the file or replaces its whole content. The stream is flushed and closed on return, so
// the path can be opened or attached right after the call.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Returns what the command prints on its standard output, without trailing newlines and blanks. An
// empty string means that it could not be started, ended with a failure or printed nothing;
// callers that test empty() treat these alike.
std::string RunAndRead(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        // A non-zero status drops even output that was already read, so a command that prints and
        // then fails counts as failed.
        if (::pclose(pipe) != 0)
            return {};
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

TEST(ImageFile, OpeningNeverAsksForWriteAccess)
{
    CTempFolder folder;
    const auto path = folder.Path() / "card.img";
    WriteFile(path, RandomBytes(1024));
    // With no write permission left, an open asking for write access fails for an ordinary user.
    // Root passes over these bits, hence the look at the descriptor itself below.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    DevicePtr device = OpenDeviceReadOnly(path);
    ASSERT_TRUE(device);
    // The descriptor the device holds is read-only: no descriptor of this process has the
    // image open for writing.
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The error code form does not throw when a link cannot be read; it gives an empty path,
        // which never equals the image.
        if (fs::read_symlink(fd.path(), error) != path)
            continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        std::string key;
        std::string flags;
        // fdinfo holds pairs of a key and a value; the loop ends with the value belonging to
        // "flags:" still in flags.
        while (info >> key >> flags && key != "flags:") {}
        // The value is octal and its two lowest bits are the access mode: 0100000 gives 0
        // (O_RDONLY), 0100002 would give 2 (O_RDWR).
        EXPECT_EQ(std::stoul(flags, nullptr, 8) & 3u, 0u) << "O_RDONLY expected";
    }
}

TEST(Descriptor, OnlyAReadOnlyDescriptorIsTaken)
{
    CTempFolder folder;
    const auto path = folder.Path() / "card.img";
    WriteFile(path, RandomBytes(3000));
    std::string error;
    DevicePtr device = OpenDeviceFromDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC), "handed over", &error);
    ASSERT_TRUE(device) << error;
    // 3000 is no multiple of 512, so this also shows that the size of an image file is not rounded
    // to sectors.
    EXPECT_EQ(device->Size(), 3000u);
    EXPECT_EQ(device->Path(), "handed over");
    EXPECT_FALSE(OpenDeviceFromDescriptor(::open(path.c_str(), O_RDWR | O_CLOEXEC), "writable", &error));
    EXPECT_EQ(error, "the descriptor handed over is not read-only; it is not used");
    // This descriptor is read-only and so passes the access check; the kind of file alone gets it
    // refused.
    EXPECT_FALSE(OpenDeviceFromDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC), "null", &error));
    EXPECT_EQ(error, "not a block device or disk image file");
}

TEST(OpenFailure, ACharacterDeviceIsRefused)
{
    std::string error;
    EXPECT_FALSE(OpenDeviceReadOnly("/dev/null", &error));
    EXPECT_EQ(error, "not a block device or disk image file");
}

// A real block device: an image attached read-only to a loop device.
class LoopDeviceTest : public ::testing::Test {
protected:
    void Attach(const std::vector<uint8_t>& bytes, const std::string& options = {})
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "loop devices need root";
        if (RunAndRead("command -v losetup").empty())
            GTEST_SKIP() << "losetup is not installed";
        m_image = m_folder.Path() / "disk.img";
        WriteFile(m_image, bytes);
        // Here -f picks a free device, -r attaches it read-only and --show prints its name, which
        // is kept in m_loop. The image must be complete by now, since the device takes its size
        // from it.
        m_loop = RunAndRead("losetup -f --show -r " + options + " " + m_image.string() + " 2>/dev/null");
        if (m_loop.empty())
            GTEST_SKIP() << "no loop device available";
    }
    // Runs before the fixture's members are destroyed, also after a failed ASSERT, so the device
    // is detached while m_folder still exists.
    void TearDown() override
    {
        if (!m_loop.empty())
            RunAndRead("losetup -d " + m_loop);
    }

    CTempFolder m_folder;
    fs::path m_image;
    std::string m_loop;
};

TEST_F(LoopDeviceTest, SizeAndSectorSizeComeFromTheBlockDevice)
{
    const auto bytes = RandomBytes(3 << 20);
    Attach(bytes);
    std::string error;
    DevicePtr device = OpenDeviceReadOnly(m_loop, &error);
    ASSERT_TRUE(device) << error;
    EXPECT_EQ(device->Size(), bytes.size());
    EXPECT_EQ(device->SectorSize(), 512u);
    std::vector<uint8_t> buffer(4096);
    ASSERT_TRUE(device->ReadAt(bytes.size() - 4096, buffer.data(), buffer.size()));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.end() - 4096));
    // The read starts 100 bytes before the end and asks for 200: a range only partly inside the
    // device fails instead of giving a short read.
    EXPECT_FALSE(device->ReadAt(bytes.size() - 100, buffer.data(), 200));
    EXPECT_FALSE(IsOnRemovableDisk(m_loop));
}

TEST_F(LoopDeviceTest, ACardPulledFromItsReaderIsNoticedAtTheNextFailingRead)
{
    Attach(RandomBytes(2 << 20));
    DevicePtr device = OpenDeviceReadOnly(m_loop);
    ASSERT_TRUE(device);
    std::vector<uint8_t> buffer(4096);
    ASSERT_TRUE(device->ReadAt(0, buffer.data(), buffer.size()));
    EXPECT_FALSE(device->ReadAt((2 << 20) - 100, buffer.data(), 200));   // past the end: still there
    EXPECT_TRUE(device->Present());
    // A reader without its card reports a size of 0, as the loop device does now.
    fs::resize_file(m_image, 0);
    // With -c the kernel reads the image's size again. losetup prints nothing then, so the echo
    // supplies the text by which RunAndRead shows success.
    ASSERT_FALSE(RunAndRead("losetup -c " + m_loop + " && echo ok").empty());
    // This offset lay inside the device when it was opened, so only the lost size can make the
    // read fail. Present() is asked after it, as the failing read is what brings the loss to
    // notice.
    EXPECT_FALSE(device->ReadAt(1 << 20, buffer.data(), buffer.size()));
    EXPECT_FALSE(device->Present());
}

TEST_F(LoopDeviceTest, ALargerLogicalSectorIsReported)
{
    Attach(RandomBytes(1 << 20), "--sector-size 4096");
    DevicePtr device = OpenDeviceReadOnly(m_loop);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->SectorSize(), 4096u);
    // The size stays in bytes whatever the sector size: 256 sectors of 4096 here.
    EXPECT_EQ(device->Size(), 1u << 20);
}

TEST_F(LoopDeviceTest, OpensAsARawSourceNamedByItsPath)
{
    Attach(RandomBytes(1 << 20));
    std::string error;
    auto driver = OpenSource(m_loop, SourceKind::Auto, error);
    ASSERT_TRUE(driver) << error;
    EXPECT_EQ(driver->GetFileSystemName(), "VIRTUAL FS");
    // Units are 512 bytes: 1 MiB / 512 = 2048.
    EXPECT_EQ(driver->m_nUnitCount, 2048u);
    EXPECT_EQ(driver->m_strDevicePath, m_loop);
}

TEST(FileSystemProbe, ReadsTypeAndLabelOfARealFatImage)
{
    if (RunAndRead("command -v mkfs.fat").empty())
        GTEST_SKIP() << "mkfs.fat is not installed";
    CTempFolder folder;
    const auto image = folder.Path() / "fat.img";
    // -C creates the image itself, with 16384 blocks of 1024 bytes (16 MiB), and -F 16 fixes the
    // FAT type that the version is compared with below.
    ASSERT_EQ(std::system(("mkfs.fat -C -F 16 -n CAMERA " + image.string() + " 16384 >/dev/null 2>&1").c_str()), 0);
    FileSystemProbe probe;
    ASSERT_TRUE(ProbeFileSystem(image.string(), probe));
    EXPECT_EQ(probe.type, "vfat");
    EXPECT_EQ(probe.label, "CAMERA");
    EXPECT_EQ(probe.version, "FAT16");

    WriteFile(folder.Path() / "noise.img", std::vector<uint8_t>(64 * 1024, 0));
    // The probe still holds the FAT results from above, so the empty type afterwards shows that a
    // failed probe clears it.
    EXPECT_FALSE(ProbeFileSystem((folder.Path() / "noise.img").string(), probe));
    EXPECT_TRUE(probe.type.empty());
}

} // namespace
