// Not a test: how fast thumbnails of JPEG photos are made, against the floor of a bare
// libjpeg decode at 1/8 scale of the same bytes, in the same run.
//   display_thumbnail_speed PHOTO.jpg [PHOTO.jpg ...]
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <jpeglib.h>

#include "DisplayTestSupport.h"
#include "display/Thumbnail.h"

namespace {

// Loads the photos named on the command line into memory and adds the same bytes to a drive in
// memory, then times two ways of decoding them over five rounds. Each round first decodes the held
// arrays with bare libjpeg, then passes the finds' buffers from the drive to RenderThumbnail. A
// libjpeg error jumps back through the buffer kept here, so a photo that fails lowers the count
// and the round goes on. The program exits with 2 if a file cannot be opened, none is given or the
// drive does not open.
struct CJpegError {
    // Must stay the first member: error_exit gets a pointer to this manager and casts it to the
    // whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

bool BareScaledDecode(const QByteArray& bytes)
{
    jpeg_decompress_struct info;
    CJpegError error;
    info.err = jpeg_std_error(&error.manager);
    // libjpeg does not expect error_exit to return, and its default handler ends the process.
    error.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<CJpegError*>(common->err)->jump, 1);
    };
    error.manager.output_message = [](j_common_ptr) {};
    // Set before jpeg_create_decompress, so an error raised by any later libjpeg call has a place
    // to land.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    // The output size is known only after jpeg_start_decompress: a 640x480 photo gives 80x60, so a
    // row of three components takes 240 bytes.
    std::vector<unsigned char> line(size_t(info.output_width) * info.output_components);
    JSAMPROW row = line.data();
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, &row, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CMemoryDrive drive;
    std::vector<QByteArray> photos;
    for (const QString& path : app.arguments().mid(1)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        photos.push_back(file.readAll());
        drive.Add(photos.back(), "JPG");
    }
    if (photos.empty() || !drive.Open())
        return 2;
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        int bare = 0;
        for (const QByteArray& photo : photos)
            bare += BareScaledDecode(photo);
        const double bareSeconds = Seconds(std::chrono::steady_clock::now() - start);

        start = std::chrono::steady_clock::now();
        int rendered = 0;
        for (size_t i = 0; i < photos.size(); ++i) {
            CVirtualFile* find = drive.Find(i);
            rendered += !RenderThumbnail(find, drive.FoundBuffer(find)).isNull();
        }
        const double renderSeconds = Seconds(std::chrono::steady_clock::now() - start);
        // The ratio is render time over bare time: 1.0 s against 0.5 s prints 2.00, and higher is
        // slower.
        std::printf("round %d: bare 1/8 decode %.1f photos/s, RenderThumbnail %.1f photos/s (from the drive), "
                    "ratio %.2f  [%d/%d ok]\n",
                    round + 1, bare / bareSeconds, rendered / renderSeconds, renderSeconds / bareSeconds, rendered,
                    int(photos.size()));
    }
    return 0;
}
