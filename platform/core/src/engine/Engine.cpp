#include "tavo/platform/engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include "tavo/platform/Log.h"
#include "tavo/platform/engine/BehaviourRegistry.h"

namespace tavo::platform {

namespace {
constexpr std::int64_t kNanosPerTick = 100;

std::int64_t toNanos(double seconds) {
    if (!(seconds > 0.0)) return 0;
    const double ns = std::round(seconds * 1e9);
    return ns > 9.0e18 ? std::int64_t{9'000'000'000'000'000'000} : static_cast<std::int64_t>(ns);
}
}  // namespace

std::int64_t MonotonicClock::nowTicks() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / kNanosPerTick;
}

Engine::Engine(EngineConfig config, const BehaviourRegistry& registry, Log* log, Clock* clock,
               PhysicsBackend* physics)
    : m_config(std::move(config)),
      m_log(log),
      m_clock(clock ? clock : &m_ownClock),
      m_physics(physics ? physics : &m_ownPhysics),
      m_scheduler(log),
      m_world(m_scheduler, log),
      m_library(m_config.assetsDir, registry),
      m_sync(m_world, *m_physics, log) {
    // A step shorter than a microsecond is taken as a mistake for the 50 Hz default.
    m_fixedNanos = toNanos(m_config.fixedDeltaTime);
    if (m_fixedNanos < 1000) m_fixedNanos = 20'000'000;
    m_config.fixedDeltaTime = static_cast<double>(m_fixedNanos) / 1e9;
    m_maxFrameNanos = std::max<std::int64_t>(toNanos(m_config.maxFrameTime), m_fixedNanos);
    m_stepCap = std::max(1, m_config.maxStepsPerFrame);
    if (m_config.fixedFrameTime) {
        const std::int64_t need = toNanos(*m_config.fixedFrameTime) / m_fixedNanos + 1;
        m_stepCap =
            static_cast<int>(std::clamp<std::int64_t>(std::max<std::int64_t>(m_stepCap, need), 1, 1'000'000));
    }
    m_world.setLibrary(&m_library);
    m_world.random().reseed(m_config.randomSeed);
    m_world.mutableTime().fixedDeltaTime = m_config.fixedDeltaTime;
    m_physics->setGravity(m_config.gravity);
}

Engine::~Engine() {
    m_sync.clear();
}

void Engine::logError(const std::string& line) {
    if (m_log) m_log->write(LogSeverity::Error, line);
}

Engine::HookId Engine::addFrameHook(std::string name, std::function<void()> hook) {
    const HookId id = m_nextHook++;
    m_hooks.push_back({id, std::move(name), std::move(hook)});
    return id;
}

void Engine::removeFrameHook(HookId id) {
    std::erase_if(m_hooks, [id](const Hook& h) { return h.id == id; });
}

std::int64_t Engine::sampleFrameNanos() {
    if (m_config.fixedFrameTime) return toNanos(*m_config.fixedFrameTime);
    const std::int64_t ticks = m_clock->nowTicks();
    const std::optional<std::int64_t> last = std::exchange(m_lastTicks, ticks);
    if (!last) return 0;
    const std::int64_t diff = ticks - *last;
    if (diff <= 0) return 0;
    if (diff > m_maxFrameNanos / kNanosPerTick) return m_maxFrameNanos;
    return diff * kNanosPerTick;
}

void Engine::fixedStep() {
    FrameTime& t = m_world.mutableTime();
    t.inFixedStep = true;
    m_world.callFixedUpdate();
    m_sync.preStep();
    m_physics->step(t.fixedDeltaTime);
    m_sync.postStep();
    m_world.dispatchTriggerEnters(m_physics->takeTriggerEnters());
    t.inFixedStep = false;
    m_fixedGameNanos += m_fixedNanos;
    t.fixedTime = static_cast<double>(m_fixedGameNanos) / 1e9;
    ++t.fixedStepCount;
}

void Engine::frame() {
    // 1. Time.
    const std::int64_t dt = sampleFrameNanos();
    m_gameNanos += dt;
    FrameTime& t = m_world.mutableTime();
    ++t.frameCount;
    t.deltaTime = static_cast<double>(dt) / 1e9;
    t.time = static_cast<double>(m_gameNanos) / 1e9;
    m_scheduler.beginFrame(t.time);
    m_world.setInFrame(true);

    // 2. Input.
    InputState& input = m_world.mutableInput();
    if (m_input) {
        m_input->pump(input);
    } else {
        input.pointerPressedThisFrame = false;
        input.pointerReleasedThisFrame = false;
    }

    // 3. Start.
    m_world.callStart();

    // 4. Fixed steps.
    m_accumulator += dt;
    int steps = 0;
    while (m_accumulator >= m_fixedNanos && steps < m_stepCap) {
        m_accumulator -= m_fixedNanos;
        ++steps;
        fixedStep();
    }
    if (m_accumulator >= m_fixedNanos) m_accumulator %= m_fixedNanos;  // over the cap: dropped
    m_stepsLastFrame = steps;

    // 5. Per-frame calls.
    m_world.processButtons();
    m_world.callUpdate();

    // 6. Hooks (over a copy: a hook may add or remove hooks).
    const std::vector<Hook> hooks = m_hooks;
    for (const Hook& h : hooks) {
        try {
            if (h.fn) h.fn();
        } catch (const std::exception& e) {
            logError("Frame hook \"" + h.name + "\" failed: " + e.what());
        } catch (...) {
            logError("Frame hook \"" + h.name + "\" failed");
        }
    }

    // 7. Frame sequences.
    m_scheduler.resumeDue(t.time);

    // 8. Render.
    if (m_render) {
        try {
            m_render(m_world);
        } catch (const std::exception& e) {
            logError(std::string("Render failed: ") + e.what());
        } catch (...) {
            logError("Render failed");
        }
    }

    // 9. End of frame.
    m_scheduler.resumeEndOfFrame();
    m_world.setInFrame(false);

    // 10. Destroy flush.
    m_world.flushDestroyed();

    // 11. Scene load.
    m_world.applyPendingLoad();

    // The frame's log lines leave together.
    if (m_log) m_log->flush();
}

std::uint64_t Engine::run(std::uint64_t frames, const std::function<bool()>& stop) {
    std::uint64_t done = 0;
    while (frames == 0 || done < frames) {
        if (stop && stop()) break;
        frame();
        ++done;
    }
    return done;
}

}  // namespace tavo::platform
