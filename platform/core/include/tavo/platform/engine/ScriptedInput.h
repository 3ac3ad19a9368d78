#pragma once
// An InputSource fed by code: tests, the autoplay bot and tools queue pointer and key events, and each
// pump() applies the events queued since the previous one, as a device event pump would:
// - pressed-this-frame when a press came in, released-this-frame when a release came in (both when a tap
//   began and ended within one frame); held is the state after the last event;
// - the pointer position is that of the last pointer event;
// - keys held follow key-down and key-up events.
// `PointerEvents` holds the same rules for any event pump (an SDL pump feeds it mouse and touch events as
// one pointer, so nothing is counted twice).

#include <deque>
#include <utility>

#include "tavo/platform/engine/Input.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

struct InputEvent {
    enum class Type { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp };
    Type type = Type::PointerMove;
    float x = 0.0f;  // window pixels, origin top-left
    float y = 0.0f;
    Key key = Key::Escape;
};

// Applies one event to the frame's state (the per-frame flags are cleared by the caller at frame start).
inline void applyInputEvent(const InputEvent& e, InputState& state) {
    switch (e.type) {
        case InputEvent::Type::PointerDown:
            state.pointerX = e.x;
            state.pointerY = e.y;
            if (!state.pointerHeld) state.pointerPressedThisFrame = true;
            state.pointerHeld = true;
            break;
        case InputEvent::Type::PointerMove:
            state.pointerX = e.x;
            state.pointerY = e.y;
            break;
        case InputEvent::Type::PointerUp:
            state.pointerX = e.x;
            state.pointerY = e.y;
            if (state.pointerHeld) state.pointerReleasedThisFrame = true;
            state.pointerHeld = false;
            break;
        case InputEvent::Type::KeyDown:
            state.keysHeld.insert(e.key);
            break;
        case InputEvent::Type::KeyUp:
            state.keysHeld.erase(e.key);
            break;
    }
}

inline void beginInputFrame(InputState& state) {
    state.pointerPressedThisFrame = false;
    state.pointerReleasedThisFrame = false;
}

class ScriptedInput : public InputSource {
  public:
    void press(float x, float y) { m_queue.push_back({InputEvent::Type::PointerDown, x, y, Key::Escape}); }
    void move(float x, float y) { m_queue.push_back({InputEvent::Type::PointerMove, x, y, Key::Escape}); }
    void release(float x, float y) { m_queue.push_back({InputEvent::Type::PointerUp, x, y, Key::Escape}); }
    void keyDown(Key k) { m_queue.push_back({InputEvent::Type::KeyDown, 0, 0, k}); }
    void keyUp(Key k) { m_queue.push_back({InputEvent::Type::KeyUp, 0, 0, k}); }
    void push(const InputEvent& e) { m_queue.push_back(e); }
    bool empty() const { return m_queue.empty(); }

    void pump(InputState& state) override {
        beginInputFrame(state);
        while (!m_queue.empty()) {
            applyInputEvent(m_queue.front(), state);
            m_queue.pop_front();
        }
    }

  private:
    std::deque<InputEvent> m_queue;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
