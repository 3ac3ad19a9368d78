#pragma once
// FrameRunner steps frames by hand: it owns a Scheduler and the game clock, and each step advances the
// clock, then runs the scheduler's resume pass and its end-of-frame pass. The tools and tests drive frame
// sequences with it; the game's engine loop drives a Scheduler of its own at its own points of the frame.

#include <cstdint>
#include <functional>

#include "platform/engine/Scheduler.h"

namespace platform {

class FrameRunner {
  public:
    explicit FrameRunner(Log* log = nullptr) noexcept : scheduler_(log), log_(log) {}

    Scheduler& scheduler() noexcept { return scheduler_; }
    const Scheduler& scheduler() const noexcept { return scheduler_; }

    // One frame of dt seconds; the log (when given) is flushed at its end, as the engine does.
    void step(double dt);
    void runFrames(int frames, double dt);
    // Steps until pred holds, at most maxFrames frames; pred is checked before the first frame and after
    // each. Answers whether it came to hold.
    bool runUntil(std::function<bool()> pred, double dt, int maxFrames);

    // Game time: the sum of the frames' dt so far.
    double time() const noexcept { return time_; }
    std::uint64_t frameCount() const noexcept { return frames_; }

  private:
    Scheduler scheduler_;
    Log* log_;
    double time_ = 0.0;
    std::uint64_t frames_ = 0;
};

}  // namespace platform
