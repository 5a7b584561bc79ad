// How long listing the devices takes, the kernel's way and udisks2's, and what opening
// a listed volume costs directly and through udisks2 (OpenForBackup, polkit asked).
// run-device-list-bench.sh starts the services, attaches card images as an unprivileged
// user and runs this as root and as that user. The devices to open are given in
// SNAPMEND_BENCH_DEVICES (blank-separated FAT volumes).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "sources/DeviceLists.h"
#include "platform/LinuxStorage.h"
#include "platform/UDisks2.h"

namespace {

std::vector<ListedDevice> BenchVolumes(OpenRoute route)
{
    std::vector<ListedDevice> devices;
    std::istringstream paths(std::getenv("SNAPMEND_BENCH_DEVICES") ? std::getenv("SNAPMEND_BENCH_DEVICES") : "");
    for (std::string path; paths >> path;) {
        ListedDevice d;
        d.devicePath = path;
        d.displayName = path;
        d.fsType = "vfat";
        d.driveType = DRIVE_REMOVABLE;
        d.route = route;
        devices.push_back(d);
    }
    return devices;
}

void InventoryOf(benchmark::State& state, IStorageBackend& backend)
{
    size_t blocks = 0;
    for (auto _ : state) {
        StorageInventory inventory;
        if (!backend.Inventory(inventory)) {
            state.SkipWithError("the backend does not answer");
            return;
        }
        blocks = inventory.blocks.size();
    }
    state.counters["blocks"] = double(blocks);
}

void BM_InventoryKernel(benchmark::State& state)
{
    CLinuxStorageBackend backend;
    InventoryOf(state, backend);
}

void BM_InventoryUDisks2(benchmark::State& state)
{
    CUDisks2Backend backend;
    InventoryOf(state, backend);
}

// The whole list as the device page builds it (inventory, choice, drivers).
void BM_ListSystem(benchmark::State& state)
{
    size_t listed = 0;
    for (auto _ : state) {
        DriverList volumes, drives;
        EnumerateDevices(volumes, drives);
        listed = volumes.size() + drives.size();
    }
    state.counters["listed"] = double(listed);
}

// Drivers for the given volumes: opened at once (direct) or listed for later (udisks2).
void ListVolumes(benchmark::State& state, OpenRoute route)
{
    const std::vector<ListedDevice> devices = BenchVolumes(route);
    if (devices.empty()) {
        state.SkipWithError("SNAPMEND_BENCH_DEVICES names no devices");
        return;
    }
    size_t listed = 0;
    for (auto _ : state) {
        DriverList volumes, drives;
        EnumerateDevices(devices, volumes, drives);
        listed = volumes.size();
    }
    if (listed != devices.size())
        state.SkipWithError("not every device opens directly (as root they do)");
    state.counters["volumes"] = double(listed);
}

void BM_ListVolumesDirect(benchmark::State& state) { ListVolumes(state, OpenRoute::Direct); }
void BM_ListVolumesDeferred(benchmark::State& state) { ListVolumes(state, OpenRoute::UDisks2); }

// Opening one listed volume when it is chosen: directly for root, through udisks2 else.
void BM_OpenChosenVolume(benchmark::State& state)
{
    const std::vector<ListedDevice> devices = BenchVolumes(OpenRoute::UDisks2);
    if (devices.empty()) {
        state.SkipWithError("SNAPMEND_BENCH_DEVICES names no devices");
        return;
    }
    for (auto _ : state) {
        std::string error;
        if (!OpenListedDevice(devices.front(), error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_InventoryKernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InventoryUDisks2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSystem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListVolumesDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListVolumesDeferred)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenChosenVolume)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
