// SDK start-up against the work it cannot skip: reading and parsing gbcfg.json once and one durable
// preference write (the run counter).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "tavo/platform/Files.h"
#include "tavo/platform/Services.h"
#include "tavo/desktop/DesktopBridge.h"
#include "tavo/desktop/DesktopDevice.h"
#include "tavo/platform/json/Json.h"
#include "tavo/desktop/SqlitePreferenceStore.h"
#include "tavo/TAVOManager.h"
#include "internal/SdkStateReset.h"

namespace fs = std::filesystem;

namespace {

class NullLog : public platform::Log {
public:
    void write(platform::LogSeverity, std::string_view line) override { benchmark::DoNotOptimize(line.data()); }
};

struct Desktop {
    fs::path dir = fs::temp_directory_path() / ("ringroll-bench-" + std::to_string(std::random_device{}()));
    NullLog log;
    platform::DesktopFiles files{RINGROLL_SOURCE_ASSETS, dir};
    platform::SqlitePreferenceStore prefs{dir / "prefs.db", log};
    platform::DesktopDevice device{[this] {
                                       platform::DesktopDeviceOptions o;
                                       o.dataDir = dir;
                                       return o;
                                   }(),
                                   log};
    platform::ManualClock clock;
    platform::DesktopBridge bridge{log};
    platform::Services previous;

    Desktop() {
        platform::Services s{&log, &prefs, &files, &device, &clock, &bridge};
        previous = platform::install(s);
    }
    ~Desktop() {
        tavo::SdkStateReset::resetAll();
        platform::install(previous);
        fs::remove_all(dir);
    }
};

void BM_Floor_ReadParseAndOneWrite(benchmark::State& state) {
    Desktop desktop;
    const std::string path = desktop.files.packagedDataPath() + "/gbcfg.json";
    int32_t n = 0;
    for (auto _ : state) {
        auto text = platform::readWholeFile(path);
        auto parsed = platform::parseJsonObject(*text);
        benchmark::DoNotOptimize(parsed.value.get("channel"));
        desktop.prefs.setInt("appruncount", ++n);
    }
}

void BM_TAVOManagerInit(benchmark::State& state) {
    Desktop desktop;
    for (auto _ : state) {
        tavo::SdkStateReset::resetAll();
        benchmark::DoNotOptimize(tavo::TAVOManager::init());
    }
}

}  // namespace

BENCHMARK(BM_Floor_ReadParseAndOneWrite)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TAVOManagerInit)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
