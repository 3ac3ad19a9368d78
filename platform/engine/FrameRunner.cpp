/*
 * Steps a Scheduler frame by frame, adding dt before the due pass so that pass sees the new
 * frame's time.
 */
#include "platform/engine/FrameRunner.h"

#include "platform/Log.h"

namespace platform {

void FrameRunner::step(double dt) {
    time_ += dt;
    ++frames_;
    scheduler_.resumeDue(time_);
    scheduler_.resumeEndOfFrame();
    if (log_) log_->flush();
}

void FrameRunner::runFrames(int frames, double dt) {
    for (int i = 0; i < frames; ++i) step(dt);
}

bool FrameRunner::runUntil(std::function<bool()> pred, double dt, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (pred()) return true;
        step(dt);
    }
    // With maxFrames 0 this is the only check.
    return pred();
}

}  // namespace platform
