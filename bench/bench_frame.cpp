// The desktop player's whole frame, headless at 720x1280: the autoplay bot, the engine's frame (behaviours,
// fixed steps with Bullet, ad event delivery, frame sequences), drawing the world and the overlay, and
// presenting. One player runs all three benchmarks, in this order:
//
//   BM_EmptyFrame        the same frame over an empty world: the baseline (clearing, presenting, input,
//   hooks); BM_GameFrame         the game scene at its heaviest level (the template that builds the most
//   objects),
//                        autoplayed, after the menu has started the SDK; reports p50 and p99 and the p99's
//                        ratio to the baseline's;
//   BM_GameFrameWithLoads the heaviest level played through again and again, every frame counted: the bot
//                        solves it, then the win, the celebration, the interstitial (which the bot closes)
//                        and Continue's scene load, set back to the same level each time; p50, p99, max
//                        and the playthroughs;
//   BM_PeakMemoryWins    levels actually won: the bot plays from the menu through 60000 frames (hundreds of
//                        levels won, interstitials closed), the peak resident set after 3000 frames and
//                        after 60000;
//   BM_PeakMemoryReloads a long autoplay with 100 scene loads (a level reload every second of game time,
//   every
//                        tenth load the menu, from which the bot presses play again): the process's peak
//                        resident set (VmHWM, reset first through /proc/self/clear_refs where allowed) after
//                        warming up and after the 100 loads.
//
// Each frame advances game time by 1/60 s; nothing waits for the wall clock.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "GameManager.h"
#include "RingrollPaths.h"
#include "app/Player.h"
#include "tavo/platform/Log.h"
#include "tavo/platform/engine/Engine.h"
#include "tavo/platform/engine/World.h"
#include "tavo/platform/store/PreferenceStore.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
namespace fs = std::filesystem;

class QuietLog : public tavo::platform::Log {
  public:
    void write(tavo::platform::LogSeverity, std::string_view) override {}
};

struct Bench {
    QuietLog log;
    fs::path data;
    std::unique_ptr<ringroll::app::Player> player;
    double emptyP99Ms = 0.0;
};

Bench* bench() {
    static Bench* b = [] {
        auto* made = new Bench();
        char pattern[] = "/tmp/ringroll-bench-XXXXXX";
        made->data = mkdtemp(pattern);
        ringroll::app::PlayerOptions o;
        o.headless = true;
        o.fixedDt = 1.0 / 60.0;
        o.autoplay = true;
        o.dataDir = made->data;
        o.assetsDir = fs::path(RINGROLL_SOURCE_ASSETS);
        o.firstScene.clear();
        int exitCode = 0;
        made->player = ringroll::app::Player::create(o, made->log, exitCode);
        return made;
    }();
    return b;
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t i =
        std::min(v.size() - 1, static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1);
    return v[i];
}

double timedFrame(ringroll::app::Player& p) {
    const auto t0 = SteadyClock::now();
    p.frame();
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

// Runs frames until the game scene is being played (the bot presses play on the menu).
bool playUntilInGame(ringroll::app::Player& p, int maxFrames = 1200) {
    for (int i = 0; i < maxFrames; ++i) {
        p.frame();
        if (p.engine().world().sceneName() == "Game" && game::GameManager::instance != nullptr) return true;
    }
    return false;
}

void BM_EmptyFrame(benchmark::State& state) {
    Bench* b = bench();
    if (!b->player) {
        state.SkipWithError("no player");
        return;
    }
    for (int i = 0; i < 30; ++i) b->player->frame();
    std::vector<double> ms;
    for (auto _ : state) ms.push_back(timedFrame(*b->player));
    b->emptyP99Ms = percentile(ms, 0.99);
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = b->emptyP99Ms;
}
BENCHMARK(BM_EmptyFrame)->Iterations(600)->Unit(benchmark::kMillisecond);

void BM_GameFrame(benchmark::State& state) {
    Bench* b = bench();
    if (!b->player) {
        state.SkipWithError("no player");
        return;
    }
    ringroll::app::Player& p = *b->player;
    tavo::platform::World& world = p.engine().world();
    // The menu starts the SDK (its bootstrap object lives on); then find the heaviest level.
    p.engine().loadScene("Menu");
    for (int i = 0; i < 10; ++i) p.frame();
    p.engine().loadScene("Game");
    p.frame();
    const std::size_t templates =
        game::GameManager::instance ? game::GameManager::instance->GameLevels.size() : 0;
    int heaviest = 0;
    std::size_t most = 0;
    for (std::size_t level = 0; level < templates; ++level) {
        b->player->host().prefs().setInt("Level", static_cast<int32_t>(level));
        p.engine().loadScene("Game");
        p.frame();
        if (world.objectCount() > most) {
            most = world.objectCount();
            heaviest = static_cast<int>(level);
        }
    }
    b->player->host().prefs().setInt("Level", heaviest);
    p.engine().loadScene("Game");
    for (int i = 0; i < 60; ++i) p.frame();

    std::vector<double> ms;
    for (auto _ : state) ms.push_back(timedFrame(p));
    const double p99 = percentile(ms, 0.99);
    state.counters["level"] = heaviest;
    state.counters["objects"] = static_cast<double>(most);
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = p99;
    if (b->emptyP99Ms > 0.0) state.counters["p99_vs_empty"] = p99 / b->emptyP99Ms;
}
BENCHMARK(BM_GameFrame)->Iterations(1500)->Unit(benchmark::kMillisecond);

// The heaviest level: the template that builds the most objects.
int heaviestLevel(ringroll::app::Player& p, std::size_t* objects) {
    tavo::platform::World& world = p.engine().world();
    p.engine().loadScene("Game");
    p.frame();
    const std::size_t templates =
        game::GameManager::instance ? game::GameManager::instance->GameLevels.size() : 0;
    int heaviest = 0;
    std::size_t most = 0;
    for (std::size_t level = 0; level < templates; ++level) {
        p.host().prefs().setInt("Level", static_cast<int32_t>(level));
        p.engine().loadScene("Game");
        p.frame();
        if (world.objectCount() > most) {
            most = world.objectCount();
            heaviest = static_cast<int>(level);
        }
    }
    if (objects) *objects = most;
    return heaviest;
}

void BM_GameFrameWithLoads(benchmark::State& state) {
    Bench* b = bench();
    if (!b->player) {
        state.SkipWithError("no player");
        return;
    }
    ringroll::app::Player& p = *b->player;
    p.engine().loadScene("Menu");
    for (int i = 0; i < 10; ++i) p.frame();
    std::size_t objects = 0;
    const int heaviest = heaviestLevel(p, &objects);
    p.host().prefs().setInt("Level", heaviest);
    p.engine().loadScene("Game");
    for (int i = 0; i < 60; ++i) p.frame();
    std::vector<double> ms;
    int playthroughs = 0;
    for (auto _ : state) {
        ms.push_back(timedFrame(p));
        // A win stores the next level; set back (between the timed frames), Continue loads this one again.
        if (p.host().prefs().getInt("Level", heaviest) != heaviest) {
            ++playthroughs;
            p.host().prefs().setInt("Level", heaviest);
        }
    }
    if (playthroughs == 0) state.SkipWithError("the bot won no playthrough: the frames are not a whole one");
    state.counters["playthroughs"] = playthroughs;
    state.counters["level"] = heaviest;
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["max_ms"] = percentile(ms, 1.0);
}
BENCHMARK(BM_GameFrameWithLoads)->Iterations(9000)->Unit(benchmark::kMillisecond);

// VmHWM of this process in MB.
double peakResidentMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0.0;
}

void BM_PeakMemoryReloads(benchmark::State& state) {
    Bench* b = bench();
    if (!b->player) {
        state.SkipWithError("no player");
        return;
    }
    ringroll::app::Player& p = *b->player;
    for (auto _ : state) {
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
        }
        p.engine().loadScene("Menu");
        if (!playUntilInGame(p)) {
            state.SkipWithError("the bot never reached the game");
            return;
        }
        for (int warm = 0; warm < 2; ++warm) {
            for (int i = 0; i < 60; ++i) p.frame();
            p.engine().loadScene("Game");
        }
        const double before = peakResidentMb();
        const std::uint64_t frames0 = p.framesRun();
        for (int load = 1; load <= 100; ++load) {
            for (int i = 0; i < 60; ++i) p.frame();
            if (load % 10 == 0) {
                p.engine().loadScene("Menu");
                if (!playUntilInGame(p)) {
                    state.SkipWithError("the bot never reached the game");
                    return;
                }
            } else {
                p.engine().loadScene("Game");
            }
        }
        const double after = peakResidentMb();
        state.counters["hwm_before_MB"] = before;
        state.counters["hwm_after_MB"] = after;
        state.counters["growth_MB"] = after - before;
        state.counters["frames"] = static_cast<double>(p.framesRun() - frames0);
    }
}
BENCHMARK(BM_PeakMemoryReloads)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PeakMemoryWins(benchmark::State& state) {
    Bench* b = bench();
    if (!b->player) {
        state.SkipWithError("no player");
        return;
    }
    ringroll::app::Player& p = *b->player;
    for (auto _ : state) {
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
        }
        p.host().prefs().setInt("Level", 0);
        p.engine().loadScene("Menu");
        const int before = p.host().prefs().getInt("Level", 0);
        double at3000 = 0.0;
        for (int frame = 1; frame <= 60000; ++frame) {
            p.frame();
            if (frame == 3000) at3000 = peakResidentMb();
        }
        const double after = peakResidentMb();
        state.counters["levels_won"] = p.host().prefs().getInt("Level", 0) - before;
        state.counters["hwm_3000_MB"] = at3000;
        state.counters["hwm_60000_MB"] = after;
        state.counters["growth_MB"] = after - at3000;
    }
}
BENCHMARK(BM_PeakMemoryWins)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
