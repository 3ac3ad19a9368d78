#pragma once
// Pointer and key input as the game sees it during one frame. Mouse and touch are one primary pointer and
// are never counted twice. Positions are in window pixels, origin top-left.
//
// An InputSource (the SDL event pump on the desktop, a script in tests) fills the state once per frame,
// before any behaviour runs.

#include <set>

#pragma GCC visibility push(default)

namespace tavo::platform {

enum class Key { Escape, Space, Enter, Left, Right, Up, Down, F2 };

struct InputState {
    bool pointerPressedThisFrame = false;   // went down during this frame
    bool pointerReleasedThisFrame = false;  // went up during this frame
    bool pointerHeld = false;               // down at the end of this frame
    float pointerX = 0.0f;
    float pointerY = 0.0f;
    std::set<Key> keysHeld;

    bool keyHeld(Key k) const { return keysHeld.count(k) > 0; }
};

class InputSource {
  public:
    virtual ~InputSource() = default;
    // Updates `state` for a new frame: clears the per-frame flags, then applies what happened since.
    virtual void pump(InputState& state) = 0;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
