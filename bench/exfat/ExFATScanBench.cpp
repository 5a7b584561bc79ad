// The exFAT directory pass and scan on a card image: how long the pass takes, how many
// files it names, and how a scan with names compares with carving alone.
//   snapmend-exfat-bench IMAGE [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/DirEntry.h"
#include "exfat/ExFATDriver.h"
#include "sources/Source.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::unique_ptr<CLogicalDriver> Open(const std::string& path)
{
    std::string error;
    auto driver = OpenSource(path, SourceKind::ExFat, error);
    if (!driver) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return driver;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: snapmend-exfat-bench IMAGE [RUNS]\n");
        return 2;
    }
    const std::string image = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    // The directory pass alone, best of the runs (the image in the page cache).
    double best = 1e9;
    ExFATDirectoryPassResult pass;
    for (int r = 0; r < runs; ++r) {
        auto driver = Open(image);
        auto* exfat = dynamic_cast<CExFATDriver*>(driver.get());
        const auto start = std::chrono::steady_clock::now();
        exfat->ReadDirectories(pass);
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
    }
    size_t folders = 0, live = 0, deletedIntact = 0, lost = 0;
    for (const ExFATNamedEntry& entry : pass.entries) {
        if (entry.set.IsDirectory())
            ++folders;
        else if (!entry.deleted)
            ++live;
        else if (entry.Intact())
            ++deletedIntact;
        else
            ++lost;
    }
    std::printf("directory pass: %.1f ms (best of %d); %u folders read, %zu folders, %zu live files, "
                "%zu deleted intact, %zu deleted overwritten, %u damaged sets\n",
                best * 1000, runs, pass.foldersRead, folders, live, deletedIntact, lost, pass.damagedSets);

    // Carving alone: the sweep over every cluster.
    {
        auto driver = Open(image);
        uint32_t found = 0;
        const auto start = std::chrono::steady_clock::now();
        driver->SweepUnits(nullptr, found);
        std::printf("sweep alone: %.2f s, %u JPEG finds carved\n", Seconds(std::chrono::steady_clock::now() - start),
                    found);
    }
    // The whole scan: the names first (their clusters claimed), then the sweep over the
    // clusters left.
    {
        auto driver = Open(image);
        uint32_t found = 0;
        const auto start = std::chrono::steady_clock::now();
        driver->Scan(nullptr, found);
        std::printf("scan with names: %.2f s, %u JPEG finds: %u by name, %u carved\n",
                    Seconds(std::chrono::steady_clock::now() - start), found, driver->m_nNamedFinds,
                    found - driver->m_nNamedFinds);
    }
    return 0;
}
