#pragma once
// FrameRunner steps frames by hand: it owns a Scheduler and the game clock, and each step advances the
// clock, then runs the scheduler's resume pass and its end-of-frame pass. The tools and tests drive frame
// sequences with it; the game's engine loop drives a Scheduler of its own at its own points of the frame.

#include <cstdint>
#include <functional>

#include "tavo/platform/engine/Scheduler.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

class FrameRunner {
  public:
    explicit FrameRunner(Log* log = nullptr) noexcept : m_scheduler(log), m_log(log) {}

    Scheduler& scheduler() noexcept { return m_scheduler; }
    const Scheduler& scheduler() const noexcept { return m_scheduler; }

    // One frame of dt seconds; the log (when given) is flushed at its end, as the engine does.
    void step(double dt);
    void runFrames(int frames, double dt);
    // Steps until pred holds, at most maxFrames frames; pred is checked before the first frame and after
    // each. Answers whether it came to hold.
    bool runUntil(std::function<bool()> pred, double dt, int maxFrames);

    // Game time: the sum of the frames' dt so far.
    double time() const noexcept { return m_time; }
    std::uint64_t frameCount() const noexcept { return m_frames; }

  private:
    Scheduler m_scheduler;
    Log* m_log;
    double m_time = 0.0;
    std::uint64_t m_frames = 0;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
