#include "tavo/platform/engine/FrameSequence.h"

namespace tavo::platform {

FrameSequence& FrameSequence::operator=(FrameSequence&& other) noexcept {
    if (this != &other) {
        if (m_handle) m_handle.destroy();
        m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
}

FrameSequence::~FrameSequence() {
    if (m_handle) m_handle.destroy();
}

std::coroutine_handle<> FrameSequence::promise_type::FinalWait::await_suspend(Handle self) noexcept {
    Handle parent = std::exchange(self.promise().parent, {});
    if (!parent) return std::noop_coroutine();
    parent.promise().child = {};
    return parent;
}

namespace sequence_detail {

bool ChildWait::await_suspend(FrameSequence::Handle parent) {
    FrameSequence::Handle c = child.m_handle;
    // The child's first step runs now, inside the parent's step. It is not linked to the parent yet, so
    // if it finishes here its final suspend returns to this point rather than resuming the parent.
    c.resume();
    if (c.done()) return false;
    c.promise().parent = parent;
    parent.promise().child = c;
    return true;
}

void ChildWait::await_resume() {
    if (!child.m_handle) return;
    if (std::exception_ptr error = std::exchange(child.m_handle.promise().error, nullptr)) {
        std::rethrow_exception(error);
    }
}

}  // namespace sequence_detail

}  // namespace tavo::platform
