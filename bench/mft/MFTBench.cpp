// How long the pass over the master file table takes on a volume of many small files, and
// what it costs next to a whole scan. The volume is SNAPMEND_BENCH_NTFS (an NTFS image;
// run-mft-bench.sh makes one of 100,000 files), read warm from the page cache.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "carving/Signature.h"
#include "ntfs/MFTFiles.h"
#include "ntfs/MFTReader.h"
#include "ntfs/NTFSBootSector.h"

namespace {

const char* BenchImage()
{
    const char* image = std::getenv("SNAPMEND_BENCH_NTFS");
    return image ? image : "";
}

// The table alone: every record read, checked and parsed; the files with a JPEG signature
// kept (their first bytes read), with their folder paths.
void BM_MFTPass(benchmark::State& state)
{
    const int fd = open(BenchImage(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("set SNAPMEND_BENCH_NTFS to an NTFS image");
        return;
    }
    uint8_t boot[512];
    if (pread(fd, boot, sizeof boot, 0) != ssize_t(sizeof boot)) {
        state.SkipWithError("the image has no boot sector");
        close(fd);
        return;
    }
    const VolumeReader read = [fd](uint64_t offset, uint8_t* buffer, size_t bytes) {
        return pread(fd, buffer, bytes, off_t(offset)) == ssize_t(bytes);
    };
    MFTCounts counts;
    for (auto _ : state) {
        CMFTReader reader(read, MFTGeometry::FromBootSector(NTFSBootSector::Parse(boot)));
        std::string why;
        if (!reader.Open(why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        std::vector<MFTFile> files;
        counts = {};
        ReadMFTFiles(
            reader,
            [&](MFTFile& file) {
                uint8_t header[12] = {};
                for (const ByteExtent& e : file.layout.extents) {
                    if (e.isHole || e.length < sizeof header || !read(e.offset, header, sizeof header))
                        return false;
                    break;
                }
                return IdentifySignature(header) == FT_JPG;
            },
            nullptr, files, counts);
        benchmark::DoNotOptimize(files.data());
    }
    close(fd);
    state.counters["records"] = double(counts.records);
    state.counters["files"] = double(counts.files);
    state.counters["kept"] = double(counts.kept);
    state.counters["records/s"] = benchmark::Counter(double(counts.records), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MFTPass)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
