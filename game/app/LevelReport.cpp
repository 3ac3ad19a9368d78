#include "app/LevelReport.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "Autoplay.h"
#include "GameBehaviours.h"
#include "GameManager.h"
#include "RingrollPaths.h"
#include "tavo/desktop.h"
#include "tavo/physics/BulletPhysics.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/Text.h"
#include "tavo/platform/engine/BehaviourRegistry.h"
#include "tavo/platform/engine/Engine.h"
#include "tavo/platform/engine/ScriptedInput.h"
#include "tavo/platform/store/PreferenceStore.h"

namespace fs = std::filesystem;

namespace ringroll::app {
namespace {

constexpr double kFrame = 1.0 / 60.0;

class QuietLog : public tavo::platform::Log {
  public:
    void write(tavo::platform::LogSeverity, std::string_view) override {}
};

// A blind player: strokes across the middle of the view, right then left as its pattern says.
class SpinnerInput : public tavo::platform::InputSource {
  public:
    SpinnerInput(tavo::platform::World& world, const BlindPattern& pattern)
        : m_world(world), m_pattern(pattern) {}
    void pump(tavo::platform::InputState& state) override {
        const tavo::platform::Camera& camera = m_world.camera();
        const tavo::platform::PixelRect view = camera.contentRect();
        const float cx = view.x + view.w * 0.5f, cy = view.y + view.h * 0.5f;
        const float half = view.w * 0.3f;
        const double t = m_world.time().time - m_began;
        const double period = m_pattern.rightSeconds + m_pattern.leftSeconds;
        const float sign = std::fmod(t, period) < m_pattern.rightSeconds ? 1.0f : -1.0f;
        const float step = 6.0f * camera.designScale();
        if (!m_held || std::fabs(m_x + sign * step - cx) > half) {
            if (m_held) m_queue.release(m_x, cy);
            m_x = cx - sign * half * 0.95f;
            m_queue.press(m_x, cy);
            m_held = true;
        } else {
            m_x += sign * step;
            m_queue.move(m_x, cy);
        }
        m_queue.pump(state);
    }
    void begin() { m_began = m_world.time().time; }

  private:
    tavo::platform::World& m_world;
    BlindPattern m_pattern;
    tavo::platform::ScriptedInput m_queue;
    double m_began = 0.0;
    bool m_held = false;
    float m_x = 0.0f;
};

std::string number(const std::optional<double>& v) {
    if (!v) return "null";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", *v);
    return buf;
}

struct Session {
    fs::path dataDir;
    QuietLog log;
    std::unique_ptr<tavo::DesktopHost> desktop;  // the session's own SDK run, which ends with it

    explicit Session(const fs::path& assets) {
        char pattern[] = "/tmp/ringroll-levels-XXXXXX";
        const char* made = mkdtemp(pattern);
        dataDir = made ? fs::path(made) : fs::temp_directory_path() / "ringroll-levels";
        tavo::DesktopHostOptions options = hostOptions(assets, dataDir);
        options.log = &log;
        desktop = std::make_unique<tavo::DesktopHost>(options);
    }
    ~Session() {
        desktop.reset();
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }
};

std::optional<double> play(const fs::path& assets, int index, const LevelPlayer& who, double limit,
                           std::string* templateName, std::size_t* count) {
    QuietLog log;
    tavo::platform::BehaviourRegistry registry;
    game::registerBehaviours(registry);
    tavo::platform::physics::BulletPhysics physics;
    tavo::platform::EngineConfig config;
    config.assetsDir = assets;
    config.fixedFrameTime = kFrame;
    tavo::platform::Engine engine(config, registry, &log, nullptr, &physics);
    tavo::platform::Services services = tavo::platform::services();
    const tavo::platform::Services previous = services;
    services.objects = &engine.world();
    services.scheduler = &engine.scheduler();
    tavo::platform::install(services);
    game::GameManager::forgetUnsavedProgress();
    tavo::platform::prefs().setInt(game::GameManager::LEVEL_KEY, index);
    std::optional<double> took;
    if (engine.loadScene(game::GameManager::GAME_SCENE)) {
        game::AutoplayInput solver(engine.world());
        SpinnerInput spinner(engine.world(), who.blind.value_or(kBlindPatterns[0]));
        engine.setInputSource(who.blind ? static_cast<tavo::platform::InputSource*>(&spinner) : &solver);
        engine.frame();  // set-up
        const game::GameManager* manager = game::GameManager::instance;
        if (manager && count) *count = manager->GameLevels.size();
        if (manager && templateName && !manager->GameLevels.empty())
            *templateName =
                manager->GameLevels[game::GameManager::templateIndex(index, manager->GameLevels.size())];
        const double start = engine.world().time().time;
        spinner.begin();
        while (manager && engine.world().time().time - start < limit) {
            engine.frame();
            manager = game::GameManager::instance;
            if (manager && manager->GameWin) {
                took = engine.world().time().time - start;
                break;
            }
        }
        engine.setInputSource(nullptr);
    }
    tavo::platform::install(previous);
    return took;
}

}  // namespace

bool LevelResult::resistsEveryPattern() const {
    for (const std::optional<double>& s : blindSeconds)
        if (s) return false;
    return true;
}

std::optional<double> playLevel(const fs::path& assets, int index, const LevelPlayer& player, double limit) {
    Session session(assets);
    return play(assets, index, player, limit, nullptr, nullptr);
}

std::vector<LevelResult> levelReport(const fs::path& assets, const std::vector<int>& only) {
    Session session(assets);
    std::size_t count = 0;
    std::string name;
    play(assets, 0, LevelPlayer::solver(), 0.0, &name, &count);
    std::vector<int> indices = only;
    if (indices.empty())
        for (std::size_t i = 0; i < count; ++i) indices.push_back(static_cast<int>(i));
    std::vector<LevelResult> results;
    for (int i : indices) {
        LevelResult r;
        r.index = i;
        r.solverSeconds =
            play(assets, i, LevelPlayer::solver(), kSolverLimitSeconds, &r.templateName, nullptr);
        std::cerr << "level " << i + 1 << ": solver " << number(r.solverSeconds) << " s";
        for (const BlindPattern& p : kBlindPatterns) {
            r.blindSeconds.push_back(
                play(assets, i, LevelPlayer::pattern(p), kBlindLimitSeconds, nullptr, nullptr));
            std::cerr << ", " << p.name << " " << number(r.blindSeconds.back());
        }
        std::cerr << "\n";
        results.push_back(std::move(r));
    }
    return results;
}

int runLevelReport(const std::optional<fs::path>& assetsDir) {
    std::string error;
    const std::optional<fs::path> assets = findAssets(assetsDir, &error);
    if (!assets) {
        std::cerr << "ringroll: " << error << "\n";
        return 2;
    }
    const std::vector<LevelResult> results = levelReport(*assets);
    int solved = 0, resistLate = 0, late = 0;
    std::vector<int> blindSolved(kBlindPatternCount, 0);
    bool ordered = true;
    double previous = 0.0;
    const auto perPattern = [](const auto& value) {
        std::string out = "{";
        for (std::size_t p = 0; p < kBlindPatternCount; ++p)
            out += std::string(p ? ", " : "") + "\"" + kBlindPatterns[p].name + "\": " + value(p);
        return out + "}";
    };
    for (const LevelResult& r : results) {
        std::cout << "{\"index\": " << r.index << ", \"level\": " << r.index + 1
                  << ", \"template\": " << tavo::platform::text::jsonQuoted(r.templateName)
                  << ", \"solver_seconds\": " << number(r.solverSeconds)
                  << ", \"solved\": " << (r.solverSeconds ? "true" : "false")
                  << ", \"blind\": " << perPattern([&](std::size_t p) {
                         return std::string(r.blindSeconds[p] ? "true" : "false");
                     })
                  << ", \"blind_seconds\": "
                  << perPattern([&](std::size_t p) { return number(r.blindSeconds[p]); }) << "}\n";
        for (std::size_t p = 0; p < kBlindPatternCount; ++p) blindSolved[p] += r.blindSeconds[p] ? 1 : 0;
        if (r.solverSeconds) {
            ++solved;
            if (*r.solverSeconds + 1e-9 < previous) ordered = false;
            previous = *r.solverSeconds;
        }
        if (r.index >= 5) {
            ++late;
            resistLate += r.resistsEveryPattern() ? 1 : 0;
        }
    }
    std::cout << "{\"summary\": true, \"levels\": " << results.size() << ", \"solved\": " << solved
              << ", \"ordered_by_solver_time\": " << (ordered ? "true" : "false") << ", \"blind_solved\": "
              << perPattern([&](std::size_t p) { return std::to_string(blindSolved[p]); })
              << ", \"levels_from_6\": " << late << ", \"resist_every_pattern_from_6\": " << resistLate
              << "}\n";
    return results.empty() ? 2 : 0;
}

}  // namespace ringroll::app
