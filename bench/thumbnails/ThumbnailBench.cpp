// Thumbnails per second on real camera-sized JPEG photos: RenderThumbnail on the finds of
// a swept drive, against bare scaled decodes of the same bytes, all in one run.
//
//   snapmend-thumbnail-bench [--rounds N] [--warmup N] [--image PATH] [--thumbnails DIR] PHOTO|FOLDER...
//
// Every round makes one thumbnail of every photo by every method, the methods taking
// turns photo by photo (in an order that shifts from round to round), so that load from
// other programs falls on all of them alike. Times are the thread's CPU time, which a
// busy machine disturbs far less than wall time; wall time is shown beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <jpeglib.h>

#include "FloorDecoders.h"
#include "PhotoDrive.h"
#include "display/Thumbnail.h"

namespace fs = std::filesystem;

namespace {

// Upper limit for the median ratio of CPU time, RenderThumbnail on the memory drive over Qt's
// scaled decode. At 1.2, a photo that costs the scaled decode 10 ms of CPU may cost
// RenderThumbnail 12 ms.
constexpr double kGoalRatio = 1.2;

// One competitor in the benchmark. run makes a single thumbnail of the photo with that index and
// tells whether it succeeded; a false result ends the whole benchmark, so a method never gets a
// good rate by failing early.
struct CMethod {
    const char* name;
    const char* label;   // the column heading of the per-round lines
    std::function<bool(size_t photo)> run;
};

// Seconds one method took in one round, summed over all photos.
struct CSpent {
    double cpu = 0;
    double wall = 0;
};

// Counts only the calling thread, so work a method handed to another thread would show in the wall
// time but not here. Only differences between two readings mean anything.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The steady clock never jumps when the system time is set, so a difference between two readings
// stays valid.
double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct CSpread {
    double median = 0, low = 0, high = 0;
};

// Takes its values by copy, so sorting leaves the caller's round order alone. It needs at least
// one value, which the lower limit of 1 on --rounds ensures. An even count averages the middle
// two: 10, 1, 3, 2 sorts to 1, 2, 3, 10 and gives median 2.5, low 1, high 10.
CSpread SpreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// The photos named on the command line; a folder gives its JPEG files in name order.
std::vector<fs::path> PhotoPaths(const std::vector<std::string>& arguments)
{
    std::vector<fs::path> paths;
    for (const std::string& argument : arguments) {
        // A file named directly is taken whatever its extension; main turns it down later if no
        // thumbnail request size can be found for it.
        if (!fs::is_directory(argument)) {
            paths.emplace_back(argument);
            continue;
        }
        std::vector<fs::path> inFolder;
        // Does not descend into subfolders. The iterator's order is unspecified, hence the sort
        // below.
        for (const fs::directory_entry& entry : fs::directory_iterator(argument)) {
            std::string extension = entry.path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
            if (entry.is_regular_file() && (extension == ".jpg" || extension == ".jpeg"))
                inFolder.push_back(entry.path());
        }
        // Each folder is sorted by itself, so the arguments keep their command-line order and
        // photo numbers stay the same from run to run.
        std::sort(inFolder.begin(), inFolder.end());
        paths.insert(paths.end(), inFolder.begin(), inFolder.end());
    }
    return paths;
}

// Takes the first two fields of /proc/loadavg. Where the file cannot be opened the strings stay
// empty and the answer is "unknown".
std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one.empty() ? std::string("unknown") : one + " (1 min), " + five + " (5 min)";
}

std::string JpegLibraryText()
{
#ifdef LIBJPEG_TURBO_VERSION_NUMBER
    // The number packs three parts in groups of three decimal digits: 1002003 reads as 1.2.3. It
    // comes from the header, so it tells what the program was compiled against.
    const int v = LIBJPEG_TURBO_VERSION_NUMBER;
    return "libjpeg-turbo " + std::to_string(v / 1000000) + "." + std::to_string(v / 1000 % 1000) + "." +
           std::to_string(v % 1000);
#else
    return "libjpeg API " + std::to_string(JPEG_LIB_VERSION);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App cli{"Thumbnails per second: RenderThumbnail on the finds of a swept drive against bare scaled JPEG "
                 "decodes of the same photos"};
    std::vector<std::string> arguments;
    int rounds = 7;
    int warmup = 1;
    std::string imageOption;
    std::string thumbnailFolder;
    cli.add_option("photos", arguments, "JPEG photos, or folders of them")->required()->check(CLI::ExistingPath);
    cli.add_option("--rounds", rounds, "Measured rounds (each makes every thumbnail once per method)")
        ->check(CLI::Range(1, 1000));
    cli.add_option("--warmup", warmup, "Rounds run first and not counted")->check(CLI::Range(0, 100));
    cli.add_option("--image", imageOption, "Where the drive image of the image-file backing is written "
                                           "(default: a temporary folder)");
    cli.add_option("--thumbnails", thumbnailFolder, "Also save the thumbnails made (PNG) into this folder, to look at")
        ->check(CLI::ExistingDirectory);
    // Returns from main on a bad option and on --help, so nothing below runs with unchecked
    // arguments.
    CLI11_PARSE(cli, argc, argv);

    QCoreApplication application(argc, argv);   // the JPEG reader is a plug-in

    // photos and requestSizes grow together, and the drives are given the same list, so one index
    // means the same photo in all of them.
    std::vector<QByteArray> photos;
    std::vector<QSize> requestSizes;
    uint64_t totalBytes = 0;
    for (const fs::path& path : PhotoPaths(arguments)) {
        QFile file(QString::fromStdString(path.string()));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return 1;
        }
        photos.push_back(file.readAll());
        requestSizes.push_back(ThumbnailRequestSize(photos.back()));
        if (!requestSizes.back().isValid()) {
            std::fprintf(stderr, "%s: not a JPEG photo\n", path.c_str());
            return 1;
        }
        totalBytes += uint64_t(photos.back().size());
    }
    if (photos.empty()) {
        std::fprintf(stderr, "no JPEG photos found\n");
        return 1;
    }

    // Declared before the drives and therefore destroyed after them: the image file is closed
    // before its folder is removed.
    QTemporaryDir temporary;
    const fs::path imagePath = imageOption.empty() ? fs::path(temporary.path().toStdString()) / "photos.img"
                                                   : fs::path(imageOption);
    CPhotoDrive memoryDrive, imageDrive;
    std::string error;
    if (!memoryDrive.Open(photos, CPhotoDrive::Backing::Memory, {}, error) ||
        !imageDrive.Open(photos, CPhotoDrive::Backing::ImageFile, imagePath, error)) {
        std::fprintf(stderr, "drive: %s\n", error.c_str());
        return 1;
    }

    // The positions matter: the tables and the goal below use 0 as the divisor, 1 as bare libjpeg
    // and 2 as the memory drive. A new method belongs at the end.
    const std::vector<CMethod> methods = {
        {"Qt scaled decode (floor)", "floor", [&](size_t i) { return QtScaledDecode(photos[i], requestSizes[i]); }},
        {"libjpeg 1/8 decode alone", "libjpeg", [&](size_t i) { return LibjpegEighthDecode(photos[i]); }},
        {"RenderThumbnail, memory drive", "memory",
         [&](size_t i) {
             // Built anew inside the timed call, so whatever reading the find needs counts towards
             // the method.
             CFindBytes bytes = memoryDrive.FoundBytes(i);
             const QImage thumbnail = RenderThumbnail(memoryDrive.FindOf(i), bytes);
             return thumbnail.width() == THUMBNAIL_WIDTH && thumbnail.height() == THUMBNAIL_HEIGHT;
         }},
        {"RenderThumbnail, image file", "image",
         [&](size_t i) {
             CFindBytes bytes = imageDrive.FoundBytes(i);
             const QImage thumbnail = RenderThumbnail(imageDrive.FindOf(i), bytes);
             return thumbnail.width() == THUMBNAIL_WIDTH && thumbnail.height() == THUMBNAIL_HEIGHT;
         }},
    };
    const size_t methodCount = methods.size();

    std::printf("%zu photos, %.1f MB in all, JPEG reader asked for", photos.size(), double(totalBytes) / 1e6);
    for (const QSize& size : requestSizes)
        std::printf(" %dx%d", size.width(), size.height());
    std::printf("\nQt %s, %s; load average %s\n", qVersion(), JpegLibraryText().c_str(), LoadAverage().c_str());
    std::printf("%d measured rounds after %d warm-up; thumbnails per second from the thread's CPU time\n\n", rounds,
                warmup);
    std::printf("%-9s", "");
    for (size_t m = 0; m < methodCount; ++m)
        std::printf("  %7s", methods[m].label);
    std::printf("   %s / %s\n", methods[2].label, methods[0].label);

    // spent[method][round]
    std::vector<std::vector<CSpent>> spent(methodCount, std::vector<CSpent>(size_t(rounds)));
    // Warm-up rounds have negative numbers: with one warm-up and 7 rounds this runs from -1 to 6.
    for (int round = -warmup; round < rounds; ++round) {
        std::vector<CSpent> thisRound(methodCount);
        for (size_t photo = 0; photo < photos.size(); ++photo) {
            for (size_t turn = 0; turn < methodCount; ++turn) {
                // Adding warmup keeps the sum from going negative before the cast. Over the turns
                // each method comes up exactly once; with four methods the first photo of the
                // first round goes 0, 1, 2, 3 and the second photo 1, 2, 3, 0.
                const size_t m = (turn + size_t(round + warmup) + photo) % methodCount;
                const double cpu0 = ThreadCpuSeconds(), wall0 = WallSeconds();
                const bool made = methods[m].run(photo);
                thisRound[m].cpu += ThreadCpuSeconds() - cpu0;
                thisRound[m].wall += WallSeconds() - wall0;
                // Checked after the clocks are read, so the test costs the method nothing. Warm-up
                // rounds stop on a failure too.
                if (!made) {
                    std::fprintf(stderr, "%s failed on photo %zu\n", methods[m].name, photo + 1);
                    return 1;
                }
            }
        }
        if (round < 0)
            continue;
        std::printf("round %-3d", round + 1);
        for (size_t m = 0; m < methodCount; ++m) {
            spent[m][size_t(round)] = thisRound[m];
            // Photos divided by the round's summed seconds: 20 photos in 0.5 s print as 40.0.
            std::printf("  %7.1f", double(photos.size()) / thisRound[m].cpu);
        }
        std::printf("   %.3f\n", thisRound[2].cpu / thisRound[0].cpu);
        // Shows each round as it ends even when the output goes to a pipe or file.
        std::fflush(stdout);
    }

    std::printf("\n%-32s %26s %16s %28s\n", "thumbnails per second", "CPU: median [min - max]", "wall: median",
                "vs floor: median [min - max]");
    for (size_t m = 0; m < methodCount; ++m) {
        std::vector<double> cpuRates, wallRates, ratios;
        for (size_t r = 0; r < size_t(rounds); ++r) {
            cpuRates.push_back(double(photos.size()) / spent[m][r].cpu);
            wallRates.push_back(double(photos.size()) / spent[m][r].wall);
            // Divided within the same round, so a disturbance that slowed both methods largely
            // cancels out. The median of these ratios need not equal the ratio of the two medians.
            // Method 0 is compared with itself and shows 1.000.
            ratios.push_back(spent[m][r].cpu / spent[0][r].cpu);
        }
        const CSpread cpu = SpreadOf(cpuRates), wall = SpreadOf(wallRates), ratio = SpreadOf(ratios);
        std::printf("%-32s %8.1f [%6.1f - %6.1f] %16.1f %12.3f [%5.3f - %5.3f]\n", methods[m].name, cpu.median,
                    cpu.low, cpu.high, wall.median, ratio.median, ratio.low, ratio.high);
    }

    // Done after all measuring, so PNG writing does not touch the times. A thumbnail that cannot
    // be saved is reported and the rest still follow.
    if (!thumbnailFolder.empty()) {
        for (size_t i = 0; i < photos.size(); ++i) {
            const fs::path png = fs::path(thumbnailFolder) / ("thumbnail-" + std::to_string(i + 1) + ".png");
            CFindBytes bytes = memoryDrive.FoundBytes(i);
            if (!RenderThumbnail(memoryDrive.FindOf(i), bytes).save(QString::fromStdString(png.string())))
                std::fprintf(stderr, "%s: cannot be written\n", png.c_str());
        }
    }

    // Both lists put the memory drive on top, so reading the image file does not affect the
    // verdict.
    std::vector<double> goalRatios, libjpegRatios;
    for (size_t r = 0; r < size_t(rounds); ++r) {
        goalRatios.push_back(spent[2][r].cpu / spent[0][r].cpu);
        libjpegRatios.push_back(spent[2][r].cpu / spent[1][r].cpu);
    }
    const double median = SpreadOf(goalRatios).median;
    std::printf("\nGoal: RenderThumbnail at most %.1f x the scaled decode: %s (median ratio %.3f; %.3f against "
                "libjpeg alone)\n",
                kGoalRatio, median <= kGoalRatio ? "met" : "NOT met", median, SpreadOf(libjpegRatios).median);
    // A missed goal also ends with 0; a script that wants the verdict has to read it from the
    // text.
    return 0;
}
