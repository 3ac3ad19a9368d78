#include "tavo/platform/engine/FrameRunner.h"

#include "tavo/platform/Log.h"

namespace tavo::platform {

void FrameRunner::step(double dt) {
    m_time += dt;
    ++m_frames;
    m_scheduler.resumeDue(m_time);
    m_scheduler.resumeEndOfFrame();
    if (m_log) m_log->flush();
}

void FrameRunner::runFrames(int frames, double dt) {
    for (int i = 0; i < frames; ++i) step(dt);
}

bool FrameRunner::runUntil(std::function<bool()> pred, double dt, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (pred()) return true;
        step(dt);
    }
    return pred();
}

}  // namespace tavo::platform
