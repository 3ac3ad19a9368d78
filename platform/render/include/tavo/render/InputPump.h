#pragma once
// The desktop's input source: SDL's event queue turned into the engine's InputState once per frame.
//
// One primary pointer, never counted twice:
// - The mouse's left button and its motion drive the pointer. Mouse events that SDL synthesizes from
//   touches (mouse id SDL_TOUCH_MOUSEID) are ignored; the touch itself is used instead. Other buttons are
//   ignored.
// - Touch: the first finger down becomes the pointer until it lifts; other fingers are ignored. Touch
//   events that SDL synthesizes from the mouse (touch id SDL_MOUSE_TOUCHID) are ignored, the mouse itself
//   being used. Finger positions (0..1 over the window) become window pixels through the window's size.
// - While one source holds the pointer, presses of the other are ignored until it is released.
// - A tap shorter than a frame is not lost: a pointer that goes down and up within one frame counts as held
//   during that frame (pressed this frame, held) and is released in the next (released this frame). Held
//   is otherwise the state at the end of the frame. The position is the last one reported, also while not
//   held.
// - Losing the window's focus releases the pointer and every key (a release this frame), so nothing stays
//   stuck down.
// Keys: a key pressed and released within one frame is held during that frame and released in the next, as
// for the pointer. Escape (and the Android back key) is Key::Escape; Space, Return/keypad Enter, and the
// arrows map to their keys. Key repeats change nothing. Closing the window or SDL's quit event sets
// quitRequested(); what to do about it is the application's choice.
//
// The autoplay bot and the tests feed the same path: the push* functions below put events on SDL's queue,
// and the next pump() reads them like any other.

#include <cstdint>
#include <optional>
#include <set>

#include "tavo/platform/engine/Input.h"

union SDL_Event;

namespace tavo::platform::render {

class SdlInputPump : public InputSource {
  public:
    // windowId 0 accepts events of any window (headless, tests); the size maps finger positions.
    SdlInputPump(int windowWidth, int windowHeight, uint32_t windowId = 0);
    ~SdlInputPump() override;
    SdlInputPump(const SdlInputPump&) = delete;
    SdlInputPump& operator=(const SdlInputPump&) = delete;

    void pump(InputState& state) override;

    bool quitRequested() const { return m_quit; }
    int windowWidth() const { return m_width; }
    int windowHeight() const { return m_height; }
    // The window's size, kept up to date from its resize events; also settable (headless size changes).
    void setWindowSize(int width, int height);

  private:
    enum class Owner { None, Mouse, Touch };
    void press(InputState& state, Owner owner, float x, float y);
    void release(InputState& state, float x, float y);
    bool forThisWindow(uint32_t windowId) const;

    void handle(const SDL_Event& e, InputState& state);
    void applyDeferred(InputState& state);

    bool m_started = false;
    uint32_t m_windowId;
    int m_width;
    int m_height;
    bool m_quit = false;
    Owner m_owner = Owner::None;
    int64_t m_finger = 0;
    // Within one pump: whether the pointer went down, and the keys that went down.
    bool m_pressedThisPump = false;
    std::set<Key> m_keysDownThisPump;
    // Releases of taps shorter than a frame, applied at the start of the next pump.
    bool m_deferredRelease = false;
    std::set<Key> m_deferredKeys;
};

// Synthetic input on SDL's queue, read by the next pump(). Window pixels; false when SDL refused it.
enum class PointerAction { Down, Move, Up };
// As a real mouse's left button (or, with fromTouch, as SDL's touch-emulation mouse does).
bool pushMouse(PointerAction action, float x, float y, bool fromTouch = false, uint32_t windowId = 0);
// A finger; x and y are 0..1 over the window, as SDL reports them. fromMouse marks SDL's mouse-emulation
// touch device.
bool pushFinger(PointerAction action, float x, float y, int64_t fingerId = 1, bool fromMouse = false,
                uint32_t windowId = 0);
bool pushKey(Key key, bool down, bool repeat = false, uint32_t windowId = 0);
bool pushFocusLost(uint32_t windowId = 0);
bool pushWindowResized(int width, int height, uint32_t windowId = 0);
bool pushQuit();

}  // namespace tavo::platform::render
