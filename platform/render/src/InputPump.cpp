#include "tavo/render/InputPump.h"

#include <SDL.h>

#include <cmath>
#include <string>

#include "tavo/render/RenderLog.h"

namespace tavo::platform::render {
namespace {

std::optional<Key> keyOf(SDL_Keycode code) {
    switch (code) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Key::Escape;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Enter;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_F2:
            return Key::F2;
        default:
            return std::nullopt;
    }
}

SDL_Keycode codeOf(Key key) {
    switch (key) {
        case Key::Escape:
            return SDLK_ESCAPE;
        case Key::Space:
            return SDLK_SPACE;
        case Key::Enter:
            return SDLK_RETURN;
        case Key::Left:
            return SDLK_LEFT;
        case Key::Right:
            return SDLK_RIGHT;
        case Key::Up:
            return SDLK_UP;
        case Key::Down:
            return SDLK_DOWN;
        case Key::F2:
            return SDLK_F2;
    }
    return SDLK_UNKNOWN;
}

bool push(SDL_Event& e) {
    return SDL_PushEvent(&e) == 1;
}

bool startEvents() {
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) return true;
    renderLog(LogSeverity::Error, std::string("input: SDL events did not start: ") + SDL_GetError());
    return false;
}

}  // namespace

SdlInputPump::SdlInputPump(int windowWidth, int windowHeight, uint32_t windowId)
    : m_started(startEvents()), m_windowId(windowId), m_width(windowWidth), m_height(windowHeight) {}

SdlInputPump::~SdlInputPump() {
    if (m_started) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void SdlInputPump::setWindowSize(int width, int height) {
    m_width = width;
    m_height = height;
}

bool SdlInputPump::forThisWindow(uint32_t windowId) const {
    return m_windowId == 0 || windowId == 0 || windowId == m_windowId;
}

void SdlInputPump::press(InputState& state, Owner owner, float x, float y) {
    if (m_owner != Owner::None) return;
    m_owner = owner;
    m_pressedThisPump = true;
    m_deferredRelease = false;
    state.pointerPressedThisFrame = true;
    state.pointerHeld = true;
    state.pointerX = x;
    state.pointerY = y;
}

void SdlInputPump::release(InputState& state, float x, float y) {
    m_owner = Owner::None;
    state.pointerX = x;
    state.pointerY = y;
    if (m_pressedThisPump) {  // a tap within this frame: held for it, released in the next
        m_deferredRelease = true;
        return;
    }
    state.pointerReleasedThisFrame = true;
    state.pointerHeld = false;
    state.pointerX = x;
    state.pointerY = y;
}

void SdlInputPump::applyDeferred(InputState& state) {
    if (m_deferredRelease) {
        m_deferredRelease = false;
        state.pointerReleasedThisFrame = true;
        state.pointerHeld = false;
    }
    for (Key k : m_deferredKeys) state.keysHeld.erase(k);
    m_deferredKeys.clear();
}

void SdlInputPump::pump(InputState& state) {
    state.pointerPressedThisFrame = false;
    state.pointerReleasedThisFrame = false;
    m_pressedThisPump = false;
    m_keysDownThisPump.clear();
    applyDeferred(state);
    if (!m_started) return;
    SDL_Event e;
    while (SDL_PollEvent(&e) == 1) handle(e, state);
}

void SdlInputPump::handle(const SDL_Event& e, InputState& state) {
    switch (e.type) {
        case SDL_QUIT:
            m_quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (!forThisWindow(e.window.windowID)) break;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) m_quit = true;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
                setWindowSize(e.window.data1, e.window.data2);
            }
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                if (m_owner != Owner::None) release(state, state.pointerX, state.pointerY);
                // Keys go up at once, except those pressed within this frame (held for it, as a tap).
                for (auto it = state.keysHeld.begin(); it != state.keysHeld.end();) {
                    if (m_keysDownThisPump.count(*it) > 0) {
                        m_deferredKeys.insert(*it);
                        ++it;
                    } else {
                        it = state.keysHeld.erase(it);
                    }
                }
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (!forThisWindow(e.button.windowID)) break;
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                press(state, Owner::Mouse, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            } else if (m_owner == Owner::Mouse) {
                release(state, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !forThisWindow(e.motion.windowID)) break;
            if (m_owner == Owner::Touch) break;
            state.pointerX = static_cast<float>(e.motion.x);
            state.pointerY = static_cast<float>(e.motion.y);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID || !forThisWindow(e.tfinger.windowID)) break;
            const float x = e.tfinger.x * static_cast<float>(m_width);
            const float y = e.tfinger.y * static_cast<float>(m_height);
            if (e.type == SDL_FINGERDOWN) {
                if (m_owner == Owner::None) {
                    m_finger = e.tfinger.fingerId;
                    press(state, Owner::Touch, x, y);
                }
                break;
            }
            if (m_owner != Owner::Touch || e.tfinger.fingerId != m_finger) break;
            if (e.type == SDL_FINGERUP) {
                release(state, x, y);
            } else {
                state.pointerX = x;
                state.pointerY = y;
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat != 0 || !forThisWindow(e.key.windowID)) break;
            const auto key = keyOf(e.key.keysym.sym);
            if (!key) break;
            if (e.type == SDL_KEYDOWN) {
                state.keysHeld.insert(*key);
                m_keysDownThisPump.insert(*key);
                m_deferredKeys.erase(*key);
            } else if (m_keysDownThisPump.count(*key) > 0) {
                m_deferredKeys.insert(*key);  // pressed within this frame: held for it
            } else {
                state.keysHeld.erase(*key);
            }
            break;
        }
        default:
            break;
    }
}

bool pushMouse(PointerAction action, float x, float y, bool fromTouch, uint32_t windowId) {
    SDL_Event e{};
    const auto ix = static_cast<Sint32>(std::lround(x));
    const auto iy = static_cast<Sint32>(std::lround(y));
    const Uint32 which = fromTouch ? SDL_TOUCH_MOUSEID : 0;
    if (action == PointerAction::Move) {
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = windowId;
        e.motion.which = which;
        e.motion.x = ix;
        e.motion.y = iy;
    } else {
        e.type = action == PointerAction::Down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = windowId;
        e.button.which = which;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = action == PointerAction::Down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = ix;
        e.button.y = iy;
    }
    return push(e);
}

bool pushFinger(PointerAction action, float x, float y, int64_t fingerId, bool fromMouse, uint32_t windowId) {
    SDL_Event e{};
    e.type = action == PointerAction::Down ? SDL_FINGERDOWN
             : action == PointerAction::Up ? SDL_FINGERUP
                                           : SDL_FINGERMOTION;
    e.tfinger.touchId = fromMouse ? SDL_MOUSE_TOUCHID : 1;
    e.tfinger.fingerId = fingerId;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = action == PointerAction::Up ? 0.0f : 1.0f;
    e.tfinger.windowID = windowId;
    return push(e);
}

bool pushKey(Key key, bool down, bool repeat, uint32_t windowId) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = windowId;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = codeOf(key);
    e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
    return push(e);
}

bool pushFocusLost(uint32_t windowId) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    return push(e);
}

bool pushWindowResized(int width, int height, uint32_t windowId) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = width;
    e.window.data2 = height;
    return push(e);
}

bool pushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return push(e);
}

}  // namespace tavo::platform::render
