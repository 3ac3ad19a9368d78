// A whole headless frame at 720x1280 with a representative game scene (about 40 turning walls, 10 rings,
// the collector, the ring counter and level texts, three buttons and a win burst), against clearing and
// presenting an empty frame in the same run. Reports the median and 99th percentile frame times.
// SceneFrame/N draws the same scene with N rings (10, 100, 1000): what each ring costs to draw.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "tavo/render/Display.h"
#include "tavo/render/Renderer.h"

namespace {

using namespace tavo::platform::render;
using Clock = std::chrono::steady_clock;

double g_emptyP99Ms = 0.0;

std::unique_ptr<Display> openHeadless() {
    DisplayOptions o;
    o.headless = true;
    o.width = 720;
    o.height = 1280;
    return Display::open(o);
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i =
        std::min(v.size() - 1, static_cast<size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1);
    return v[i];
}

void report(benchmark::State& state, const std::vector<double>& ms) {
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}

struct Wall {
    Point center;  // relative to the body's pivot
    float halfW, halfH, angle;
    bool striped;
};

std::vector<Wall> makeWalls() {
    std::vector<Wall> walls;
    // An outer frame of 12 segments, 4 funnels of 4 walls each, 12 shelves.
    for (int i = 0; i < 12; ++i) {
        const float a = static_cast<float>(i) * 6.2831853f / 12.0f;
        walls.push_back({{3.0f * std::cos(a), 3.0f * std::sin(a)}, 0.85f, 0.08f, a + 1.5707963f, i % 2 == 0});
    }
    for (int f = 0; f < 4; ++f) {
        const float y = 2.0f - static_cast<float>(f) * 1.2f;
        walls.push_back({{-0.7f, y}, 0.6f, 0.06f, -0.5f, true});
        walls.push_back({{0.7f, y}, 0.6f, 0.06f, 0.5f, true});
        walls.push_back({{-1.4f, y + 0.3f}, 0.3f, 0.06f, 1.2f, false});
        walls.push_back({{1.4f, y + 0.3f}, 0.3f, 0.06f, -1.2f, false});
    }
    for (int i = 0; i < 12; ++i) {
        walls.push_back({{-2.2f + 0.4f * static_cast<float>(i), -2.3f + 0.1f * static_cast<float>(i % 3)},
                         0.2f,
                         0.05f,
                         0.3f * static_cast<float>(i % 4),
                         false});
    }
    return walls;
}

void drawScene(Renderer& r, const std::vector<Wall>& walls, float bodyAngle, ParticleSystem& fx, int frame,
               int rings) {
    r.beginFrame(Rgba{28, 30, 40, 255});
    r.setView(View::world(r.letterbox(), 0.0f, 0.0f, 6.4f));
    const float c = std::cos(bodyAngle);
    const float s = std::sin(bodyAngle);
    const Material striped = Material::patterned(Rgba{90, 160, 230, 255}, "stripes", 0.4f);
    const Material plain = Material::solid(Rgba{70, 130, 200, 255});
    for (const Wall& w : walls) {
        const Point p{w.center.x * c - w.center.y * s, w.center.x * s + w.center.y * c};
        r.fillBox(p, w.halfW, w.halfH, w.angle + bodyAngle, w.striped ? striped : plain);
    }
    for (int i = 0; i < rings; ++i) {
        // Ten to a circle, the circles nested: rings of the game's size, spread over the level.
        const float a =
            bodyAngle * 0.5f + static_cast<float>(i % 10) * 0.6f + static_cast<float>(i / 10) * 0.1f;
        const float radius =
            1.5f - 1.3f * static_cast<float>(i / 10 % 7) / 7.0f + 0.2f * static_cast<float>(i / 70 % 4);
        r.fillRing({radius * std::cos(a), radius * std::sin(a)}, 0.12f, 0.2f,
                   Material::solid(Rgba{250, static_cast<uint8_t>(120 + i % 10 * 12), 60, 255}));
    }
    r.fillBox({0.0f, -4.2f}, 1.0f, 0.3f, 0.0f, Material::patterned(Rgba{80, 200, 120, 255}, "checker", 0.3f));
    fx.update(1.0f / 60.0f);
    if (fx.alive() == 0) {
        BurstParams b;
        b.count = 150;
        fx.burst({0.0f, 0.0f}, b);
    }
    r.drawParticles(fx);

    r.setView(r.logicalView());
    r.drawText(std::to_string(frame % 11) + "/10", {360, 90}, 56, Rgba{255, 255, 255, 255});
    r.drawText("Level 7", {40, 40}, 36, Rgba{230, 230, 230, 255}, {HAlign::Left, VAlign::Top});
    r.drawButton({60, 1120, 280, 100}, "Home");
    r.drawButton({380, 1120, 280, 100}, "Continue");
    r.drawButton({260, 980, 200, 80}, "More");
}

void BM_EmptyFrame(benchmark::State& state) {
    auto display = openHeadless();
    if (!display) {
        state.SkipWithError("no headless display");
        return;
    }
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        r.beginFrame(Rgba{28, 30, 40, 255});
        display->present();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    report(state, ms);
    g_emptyP99Ms = percentile(ms, 0.99);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SceneFrame(benchmark::State& state) {
    auto display = openHeadless();
    if (!display) {
        state.SkipWithError("no headless display");
        return;
    }
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    const std::vector<Wall> walls = makeWalls();
    ParticleSystem fx(3);
    std::vector<double> ms;
    int frame = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        drawScene(r, walls, static_cast<float>(frame) * 0.02f, fx, frame, static_cast<int>(state.range(0)));
        display->present();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++frame;
    }
    report(state, ms);
    if (g_emptyP99Ms > 0.0) state.counters["p99_over_empty"] = percentile(ms, 0.99) / g_emptyP99Ms;
}
BENCHMARK(BM_SceneFrame)
    ->Arg(10)
    ->Arg(100)
    ->Arg(500)
    ->Arg(750)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
