// SDK start-up as the game runs it against the work it cannot skip.
//
// - TAVOManager::init as the game's bootstrap runs it: the desktop services built as the game builds them
//   (both stores opened, the simulated ad networks installed, the settings read), the log written to the
//   desktop log (to /dev/null), then init: the run counter, both configurations read and parsed, the ad
//   manager and its controllers built. Everything is torn down after each run, so each iteration is one
//   start-up on the same data folder, as a player's second and later starts are.
// - Floor (bench/startup_floor): the bare libraries reading and parsing gbcfg.json and adcfg.json once,
//   opening both SQLite stores (WAL, synchronous=NORMAL, the preference rows read) and one durable write.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "startup_floor/StartupFloor.h"
#include "tavo/AdvertManager.h"
#include "tavo/TAVOManager.h"
#include "tavo/desktop.h"
#include "tavo/desktop/StderrLog.h"

namespace fs = std::filesystem;

namespace {

struct DataDir {
    fs::path path = fs::temp_directory_path() / ("ringroll-bench-" + std::to_string(std::random_device{}()));
    DataDir() { fs::create_directories(path); }
    ~DataDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void BM_Floor_ReadParseBothOpenBothStoresOneWrite(benchmark::State& state) {
    DataDir dir;
    for (auto _ : state)
        if (!startup_floor::run(RINGROLL_SOURCE_ASSETS, dir.path)) state.SkipWithError("the floor failed");
}

void BM_TAVOManagerInit_AsTheGameRunsIt(benchmark::State& state) {
    DataDir dir;
    std::FILE* devNull = std::fopen("/dev/null", "w");
    tavo::platform::StderrLog log(devNull);
    tavo::DesktopHostOptions options;
    options.applicationId = "com.quillet.ringroll";
    options.version = "1.0.0";
    options.assetsDir = RINGROLL_SOURCE_ASSETS;
    options.dataDir = dir.path;
    options.log = &log;
    std::size_t placements = 0;
    for (auto _ : state) {
        tavo::DesktopHost host(options);  // a clean SDK run, ended with the host
        benchmark::DoNotOptimize(tavo::TAVOManager::init());
        const tavo::AdvertManager* manager = tavo::AdvertManager::Instance();
        placements = manager != nullptr ? manager->placementList().size() : 0;
        log.flush();
    }
    if (placements != 6) state.SkipWithError("the packaged placements were not built");
    std::fclose(devNull);
}

}  // namespace

BENCHMARK(BM_Floor_ReadParseBothOpenBothStoresOneWrite)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TAVOManagerInit_AsTheGameRunsIt)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
