#pragma once
// The Engine runs frames. It owns the World, the Scheduler of frame sequences, the SceneLibrary and the
// physics synchronisation; the clock, the input source, the physics backend, the per-frame hooks and the
// render hook are given to it. One frame, in this order:
//
//   1. sample the clock once (or take the fixed frame time); clamp a long frame to maxFrameTime;
//   2. pump input (InputSource) into the world's InputState;
//   3. start() for behaviours created since the last frame (or newly active);
//   4. 0..n fixed steps of fixedDeltaTime (an accumulator, at most maxStepsPerFrame; whole steps beyond
//      the cap are dropped): fixedUpdate() calls, physics sync, one physics step, poses read back, then
//      onTriggerEnter() for the pairs that entered during that step;
//   5. button presses and clicks, then update() calls;
//   6. per-frame hooks in the order added (ad network event delivery, web transfers);
//   7. frame sequences whose wait is over (Scheduler::resumeDue at the frame's game time);
//   8. the render hook;
//   9. end-of-frame waits (Scheduler::resumeEndOfFrame);
//  10. destroy flush;
//  11. a pending scene load: objects not kept leave, the new scene is built and awake() runs; start()
//      follows in the next frame;
//  12. the log is flushed (Log::flush), so a buffering log hands on the frame's lines together.
//
// Time: game time advances by each frame's (clamped) delta; the accumulator counts whole nanoseconds, so a
// fixed frame time gives exactly the same steps on every run. In fixed-frame mode nothing waits for, or
// reads, the wall clock, and the step cap is raised to what one frame needs, so no step is dropped. The
// first frame of a clocked run has a delta of 0 (it only sets the starting point). A clock that goes
// backwards gives a delta of 0.
//
// An exception out of a hook or the render hook is caught and logged; the frame goes on. Main thread only.
//
// A composition root installs `&engine.world()` as Services::objects and `&engine.scheduler()` as
// Services::scheduler, so that the SDK's handles and frame sequences reach this engine.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavo/platform/Clock.h"
#include "tavo/platform/engine/Input.h"
#include "tavo/platform/engine/PhysicsBackend.h"
#include "tavo/platform/engine/PhysicsSync.h"
#include "tavo/platform/engine/SceneLibrary.h"
#include "tavo/platform/engine/Scheduler.h"
#include "tavo/platform/engine/StubPhysics.h"
#include "tavo/platform/engine/World.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

class BehaviourRegistry;
class Log;

struct EngineConfig {
    std::filesystem::path assetsDir;       // holds scenes/, levels/, templates/
    double fixedDeltaTime = 0.02;          // 50 physics steps per second
    std::optional<double> fixedFrameTime;  // every frame advances game time by exactly this (--fixed-dt)
    double maxFrameTime = 0.1;             // a longer frame counts as this long
    int maxStepsPerFrame = 8;
    std::uint64_t randomSeed = 0x853c49e6748fea9bULL;
    Vec3 gravity{0, -9.81f, 0};
};

// A clock that never goes backwards (std::chrono::steady_clock), in the platform's 100 ns ticks.
class MonotonicClock : public Clock {
  public:
    std::int64_t nowTicks() override;
};

class Engine {
  public:
    using HookId = int;

    // `clock` null: a MonotonicClock of its own; `physics` null: a StubPhysics of its own. Both, when given,
    // outlive the Engine.
    Engine(EngineConfig config, const BehaviourRegistry& registry, Log* log, Clock* clock = nullptr,
           PhysicsBackend* physics = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    World& world() { return m_world; }
    Scheduler& scheduler() { return m_scheduler; }
    SceneLibrary& library() { return m_library; }
    PhysicsBackend& physics() { return *m_physics; }
    PhysicsSync& physicsSync() { return m_sync; }
    const EngineConfig& config() const { return m_config; }

    void setInputSource(InputSource* source) { m_input = source; }
    HookId addFrameHook(std::string name, std::function<void()> hook);
    void removeFrameHook(HookId id);
    void setRenderHook(std::function<void(World&)> hook) { m_render = std::move(hook); }

    // Loads a scene at once (before the first frame, or between frames); false when it was not loaded.
    bool loadScene(std::string_view name) { return m_world.loadSceneNow(name); }

    // Runs one frame.
    void frame();
    // Runs frames until `frames` have run (0: no limit) or `stop` answers true (asked before each frame).
    // Answers the number of frames run.
    std::uint64_t run(std::uint64_t frames, const std::function<bool()>& stop = {});

    // Fixed steps run in the latest frame.
    int stepsLastFrame() const { return m_stepsLastFrame; }

  private:
    struct Hook {
        HookId id;
        std::string name;
        std::function<void()> fn;
    };
    std::int64_t sampleFrameNanos();
    void fixedStep();
    void logError(const std::string& line);

    EngineConfig m_config;
    Log* m_log;
    MonotonicClock m_ownClock;
    Clock* m_clock;
    StubPhysics m_ownPhysics;
    PhysicsBackend* m_physics;
    Scheduler m_scheduler;
    World m_world;
    SceneLibrary m_library;
    PhysicsSync m_sync;
    InputSource* m_input = nullptr;
    std::vector<Hook> m_hooks;
    HookId m_nextHook = 1;
    std::function<void(World&)> m_render;

    std::int64_t m_fixedNanos;
    std::int64_t m_maxFrameNanos;
    std::int64_t m_accumulator = 0;
    std::int64_t m_gameNanos = 0;
    std::int64_t m_fixedGameNanos = 0;
    std::optional<std::int64_t> m_lastTicks;
    int m_stepCap;
    int m_stepsLastFrame = 0;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
