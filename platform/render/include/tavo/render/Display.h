#pragma once
// The surface the game is drawn on: a real, resizable desktop window, or, headless, an offscreen image drawn
// by SDL's software renderer. The drawing code (Renderer) is the same for both.
//
// Headless needs no display, no video driver and no window system: the software renderer draws straight
// into a surface of the requested size. A window is portrait by default: when no size is given it is 9:16
// and about 85% of the desktop's height; the design area is letterboxed into whatever size the user gives
// it. Window positions (the input pump's) and output pixels are the same here because the window does not
// ask for a high-DPI drawable.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tavo/render/Image.h"
#include "tavo/render/Letterbox.h"

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Surface;

namespace tavo::platform::render {

struct DisplayOptions {
    bool headless = false;
    // Window or offscreen size in pixels; 0 picks the default (720x1280 headless, see above for a window).
    int width = 0;
    int height = 0;
    int designWidth = kDesignWidth;
    int designHeight = kDesignHeight;
    std::string title = "Ring Roll";
    bool vsync = true;  // windows only
};

class Display {
  public:
    // Null, with an error line, when SDL cannot give a window (no display) or a renderer.
    static std::unique_ptr<Display> open(const DisplayOptions& options);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool headless() const { return m_headless; }
    // The window's SDL id (0 headless): input events for another window are not this one's.
    uint32_t windowId() const;

    // Output size in pixels, read afresh (a window may have been resized).
    int outputWidth() const;
    int outputHeight() const;
    Letterbox letterbox() const;
    // The window pixels a phone keeps clear at each edge (its notch, corners, home indicator); the design
    // area is placed inside what is left. Zero unless the platform says otherwise (the browser does).
    void setSafeInsets(const Insets& insets) { m_safe = insets; }
    const Insets& safeInsets() const { return m_safe; }

    // Shows the frame drawn since the last present. With keepLastFrame on, copies it first, so that
    // lastFrame() answers it even after the window's buffers have been swapped.
    void present();
    void setKeepLastFrame(bool keep) { m_keepLastFrame = keep; }
    // The last presented frame (keepLastFrame on), else what the target holds now; empty when unreadable.
    Image lastFrame() const;
    // What the target holds now (the frame being drawn).
    Image readPixels() const;
    // lastFrame() written as a PNG file; false with an error line when it cannot be.
    bool writeLastFrame(const std::string& path) const;
    // Frames presented so far.
    uint64_t framesPresented() const { return m_presented; }

    SDL_Renderer* sdlRenderer() const { return m_renderer; }
    // Called before the target is read or presented: the Renderer drawing on this display sends its
    // batched shapes out through it.
    void setFlushHook(std::function<void()> hook) { m_flush = std::move(hook); }

  private:
    Display() = default;

    bool m_headless = false;
    bool m_videoStarted = false;
    bool m_keepLastFrame = false;
    int m_designW = kDesignWidth;
    int m_designH = kDesignHeight;
    uint64_t m_presented = 0;
    Insets m_safe;
    SDL_Window* m_window = nullptr;
    SDL_Surface* m_surface = nullptr;  // the headless target
    SDL_Renderer* m_renderer = nullptr;
    std::optional<Image> m_lastFrame;
    std::function<void()> m_flush;
};

}  // namespace tavo::platform::render
