// The ad facade's hot calls against a bare lookup of the same data in the same run, and the cost of building
// the ad manager from the packaged adcfg.json.
//
// - isLoadAdvertment("levelend_it") on the packaged placement with three networks (TopOn, AdMob, Unity Ads),
//   all loaded: the facade asks the placement twice, which asks each controller (cache gate and network
//   readiness) and writes its log lines. Baseline: a map lookup of the placement by name and, twice, each
//   unit's loaded flag and cache age against the clock. The placement asked twice directly shows how much
//   of it is the placement's and the controllers' own work.
// - The level-end decision (showOrLoadAdvertmentByParam) on its usual path, a level end that is not due:
//   three rule lookups, the countdown read and written, two log lines. Baseline: the three rule values looked
//   up by their keys and parsed, and the same countdown read and write.
// - Building the manager: start-up of the ad mediation from the packaged adcfg.json (read, parse, networks,
//   six placements, their controllers), with the process state reset before each build. Baseline: reading
//   and parsing the file alone.
// The log goes nowhere and the preference store is in memory, so the figures are the SDK's own work.

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <span>
#include <string>

#include "internal/SdkStateReset.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/TAVOManager.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/desktop/DesktopDevice.h"
#include "tavo/desktop/StderrLog.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/bridge/NativeBridge.h"
#include "tavo/platform/json/Json.h"
#include "tavo/platform/store/PreferenceStore.h"

namespace fs = std::filesystem;

namespace {

class NullLog : public tavo::platform::Log {
  public:
    void write(tavo::platform::LogSeverity, std::string_view line) override {
        benchmark::DoNotOptimize(line.data());
    }
    void writeParts(tavo::platform::LogSeverity, std::span<const std::string_view> parts) override {
        benchmark::DoNotOptimize(parts.data());
    }
};

class MemoryStore : public tavo::platform::PreferenceStore {
  public:
    tavo::platform::OptString getString(std::string_view key,
                                        tavo::platform::OptString defaultValue) override {
        const auto it = m_values.find(key);
        if (it == m_values.end() || !std::holds_alternative<std::string>(it->second)) return defaultValue;
        return std::get<std::string>(it->second);
    }
    int32_t getInt(std::string_view key, int32_t defaultValue) override {
        const auto it = m_values.find(key);
        if (it == m_values.end() || !std::holds_alternative<int32_t>(it->second)) return defaultValue;
        return std::get<int32_t>(it->second);
    }
    bool setString(std::string_view key, std::string_view value) override {
        m_values.insert_or_assign(std::string(key), std::string(value));
        return true;
    }
    bool setInt(std::string_view key, int32_t value) override {
        m_values.insert_or_assign(std::string(key), value);
        return true;
    }
    bool remove(std::string_view key) override { return m_values.erase(std::string(key)) > 0; }
    std::vector<tavo::platform::PreferenceEntry> entries() override { return {}; }

  private:
    std::map<std::string, tavo::platform::PreferenceValue, std::less<>> m_values;
};

class NullClass : public tavo::platform::NativeClass {
  public:
    const std::string& name() const override { return m_name; }
    void callStatic(std::string_view, const tavo::platform::NativeArgs&) override {}

  private:
    std::string m_name = "null";
};

class NullBridge : public tavo::platform::NativeBridge {
  public:
    std::shared_ptr<tavo::platform::NativeClass> findClass(std::string_view) override {
        return std::make_shared<NullClass>();
    }
};

// The SDK started on the packaged configurations, with sandbox networks that fill every load at once.
struct Desktop {
    fs::path dir =
        fs::temp_directory_path() / ("ringroll-bench-ads-" + std::to_string(std::random_device{}()));
    NullLog log;
    MemoryStore prefs;
    tavo::platform::DesktopFiles files{RINGROLL_SOURCE_ASSETS, dir};
    tavo::platform::DesktopDevice device{[this] {
                                             tavo::platform::DesktopDeviceOptions o;
                                             o.dataDir = dir;
                                             return o;
                                         }(),
                                         log};
    tavo::platform::ManualClock clock{int64_t{1704099600} * tavo::platform::TICKS_PER_SECOND};
    NullBridge bridge;
    tavo::platform::AdNetworks ads{[] {
        tavo::platform::SandboxSettings s = tavo::platform::SandboxSettings::steady();  // the plain networks
        s.loadLatencySeconds = 0;
        s.unityReadySeconds = 0;
        return s;
    }()};
    tavo::platform::Services previous;

    // `sink`: the log the SDK writes to (nowhere unless given).
    explicit Desktop(tavo::platform::Log* sink = nullptr) {
        ads.setLogging(false);
        tavo::platform::Services s{sink ? sink : &log, &prefs, &files, &device, &clock, &bridge};
        s.ads = &ads;
        previous = tavo::platform::install(s);
        tavo::resetSdk();
    }
    ~Desktop() {
        tavo::resetSdk();
        tavo::platform::install(previous);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void startWithLoadedLevelEndAds() {
        tavo::TAVOManager::init();
        tavo::TAVOManager::loadAdvertment("levelend_it", {}, nullptr);
        for (int i = 0; i < 8; ++i) {
            clock.advanceSeconds(1);
            ads.deliverPending();
        }
    }
};

void BM_IsLoadAdvertment(benchmark::State& state) {
    Desktop desktop;
    desktop.startWithLoadedLevelEndAds();
    if (!tavo::TAVOManager::isLoadAdvertment("levelend_it")) state.SkipWithError("levelend_it did not load");
    for (auto _ : state) benchmark::DoNotOptimize(tavo::TAVOManager::isLoadAdvertment("levelend_it"));
}

// The desktop log writing to /dev/null, flushed after every question as at the end of a frame.
struct NullDeviceLog {
    std::FILE* file = std::fopen("/dev/null", "w");
    tavo::platform::StderrLog log{file};
    ~NullDeviceLog() {
        log.flush();
        std::fclose(file);
    }
};

// The lines one question writes, as they are written.
class RecordingLog : public tavo::platform::Log {
  public:
    void write(tavo::platform::LogSeverity severity, std::string_view line) override {
        lines.push_back({severity, std::string(line)});
    }
    std::vector<std::pair<tavo::platform::LogSeverity, std::string>> lines;
};

// isLoadAdvertment with its lines going to the desktop log (to /dev/null).
void BM_IsLoadAdvertment_ToTheDesktopLog(benchmark::State& state) {
    NullDeviceLog sink;
    Desktop desktop(&sink.log);
    desktop.startWithLoadedLevelEndAds();
    if (!tavo::TAVOManager::isLoadAdvertment("levelend_it")) state.SkipWithError("levelend_it did not load");
    for (auto _ : state) {
        benchmark::DoNotOptimize(tavo::TAVOManager::isLoadAdvertment("levelend_it"));
        sink.log.flush();
    }
    {
        RecordingLog recorder;
        tavo::platform::Services s = tavo::platform::services();
        s.log = &recorder;
        const tavo::platform::Services before = tavo::platform::install(s);
        tavo::TAVOManager::isLoadAdvertment("levelend_it");
        tavo::platform::install(before);
        state.counters["lines"] = static_cast<double>(recorder.lines.size());
    }
}

// The data of the six packaged placements bare: for each of its three units the loaded flag and the
// cache age against the clock, asked twice as the facade does.
class BareLookup {
  public:
    explicit BareLookup(int64_t loadTicks) {
        for (const char* name : {"banner_position", "gethint_rv", "levelend_it", "setupbanner_position",
                                 "setupinterstitial_position", "splash_position"})
            m_placements[name] = {Unit{true, loadTicks, 3000}, Unit{true, loadTicks, 3000},
                                  Unit{true, loadTicks, 3000}};
    }
    bool isLoadedTwice(std::string_view name) const {
        bool answer = false;
        for (int ask = 0; ask < 2; ++ask) {
            const auto it = m_placements.find(name);
            answer = false;
            for (const Unit& u : it->second) {
                const int64_t age =
                    (tavo::platform::clock().nowTicks() - u.loadTicks) / tavo::platform::TICKS_PER_SECOND;
                answer = (u.loaded && age <= u.loadSeconds) || answer;
            }
        }
        return answer;
    }

  private:
    struct Unit {
        bool loaded;
        int64_t loadTicks;
        int32_t loadSeconds;
    };
    std::map<std::string, std::array<Unit, 3>, std::less<>> m_placements;
};

// Baseline: the bare lookup, and the very lines one question writes, written to the same log and flushed
// the same way: the work no implementation that writes those lines can skip.
void BM_Baseline_LookupAndTheSameLinesToTheDesktopLog(benchmark::State& state) {
    RecordingLog recorder;
    {
        Desktop desktop(&recorder);
        desktop.startWithLoadedLevelEndAds();
        recorder.lines.clear();
        if (!tavo::TAVOManager::isLoadAdvertment("levelend_it"))
            state.SkipWithError("levelend_it did not load");
    }
    if (recorder.lines.empty()) state.SkipWithError("no lines recorded");
    NullDeviceLog sink;
    Desktop desktop(&sink.log);
    const BareLookup lookup(desktop.clock.nowTicks());
    const std::string name = "levelend_it";
    for (auto _ : state) {
        const bool answer = lookup.isLoadedTwice(name);
        for (const auto& [severity, line] : recorder.lines) sink.log.write(severity, line);
        sink.log.flush();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["lines"] = static_cast<double>(recorder.lines.size());
}

// The placement asked twice without the facade: what the facade adds is the lookup and its own log line.
void BM_PlacementIsLoadedTwice(benchmark::State& state) {
    Desktop desktop;
    desktop.startWithLoadedLevelEndAds();
    tavo::AdvertPlacement* placement = tavo::TAVOManager::adManager()->getPlacement("levelend_it");
    for (auto _ : state) {
        benchmark::DoNotOptimize(placement->isLoaded());
        benchmark::DoNotOptimize(placement->isLoaded());
    }
}

// The same data bare: the placement found by name, and for each of its three units the loaded flag and the
// cache age against the clock, asked twice as the facade does.
void BM_Baseline_IsLoadedLookup(benchmark::State& state) {
    Desktop desktop;
    const BareLookup lookup(desktop.clock.nowTicks());
    const std::string name = "levelend_it";
    for (auto _ : state) {
        const bool answer = lookup.isLoadedTwice(name);
        benchmark::DoNotOptimize(answer);
    }
}

void BM_LevelEndDecision_NotDue(benchmark::State& state) {
    Desktop desktop;
    tavo::TAVOManager::init();
    desktop.prefs.setInt("advertparam_levelend_it_levelinterval", std::numeric_limits<int32_t>::max());
    int32_t level = 10;
    for (auto _ : state)
        benchmark::DoNotOptimize(tavo::TAVOManager::showOrLoadAdvertmentByParam("levelend_it", {}, level));
    if (desktop.prefs.getInt("advertparam_levelend_it_levelinterval", 0) <= 1)
        state.SkipWithError("the show fell due");
}

// The same data bare: the three rule values looked up by their keys and parsed, the countdown read and
// written.
void BM_Baseline_RuleLookup(benchmark::State& state) {
    Desktop desktop;
    std::map<std::string, std::string, std::less<>> rules{{"advertparam_levelend_it_lowerlevel", "2"},
                                                          {"advertparam_levelend_it_levelinterval", "3"},
                                                          {"advertparam_levelend_it_levelcoolingtime", "30"}};
    desktop.prefs.setInt("advertparam_levelend_it_levelinterval", std::numeric_limits<int32_t>::max());
    const std::string placement = "levelend_it";
    for (auto _ : state) {
        int32_t values[3] = {0, 0, 0};
        int k = 0;
        for (const char* suffix : {"_lowerlevel", "_levelinterval", "_levelcoolingtime"}) {
            const std::string key = "advertparam_" + placement + suffix;
            const auto it = rules.find(key);
            std::from_chars(it->second.data(), it->second.data() + it->second.size(), values[k++]);
        }
        const std::string key = "advertparam_" + placement + "_levelinterval";
        const int32_t countdown = tavo::platform::prefs().getInt(key, -1) - 1;
        tavo::platform::prefs().setInt(key, countdown);
        benchmark::DoNotOptimize(values);
    }
}

void BM_BuildManagerFromPackagedAdcfg(benchmark::State& state) {
    Desktop desktop;
    for (auto _ : state) {
        tavo::resetSdk();
        benchmark::DoNotOptimize(tavo::AdvertManager::getInstance("Ring Roll", "desc", false));
    }
    if (tavo::AdvertManager::Instance()->placementList().size() != 6)
        state.SkipWithError("not the packaged six");
}

void BM_Baseline_ReadAndParseAdcfg(benchmark::State& state) {
    Desktop desktop;
    const std::string path = desktop.files.packagedDataPath() + "/adcfg.json";
    for (auto _ : state) {
        auto text = tavo::platform::readWholeFile(path);
        auto parsed = tavo::platform::parseJsonObject(*text);
        benchmark::DoNotOptimize(parsed->get("placeList"));
    }
}

}  // namespace

BENCHMARK(BM_Baseline_IsLoadedLookup)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_IsLoadAdvertment)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Baseline_LookupAndTheSameLinesToTheDesktopLog)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_IsLoadAdvertment_ToTheDesktopLog)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlacementIsLoadedTwice)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Baseline_RuleLookup)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LevelEndDecision_NotDue)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Baseline_ReadAndParseAdcfg)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BuildManagerFromPackagedAdcfg)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
