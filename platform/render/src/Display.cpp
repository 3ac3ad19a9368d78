#include "tavo/render/Display.h"

#include <SDL.h>

#include <algorithm>

#include "tavo/render/RenderLog.h"

namespace tavo::platform::render {
namespace {

std::string sdlError() {
    return SDL_GetError();
}

// 9:16 at about 85% of the usable desktop height, never smaller than 270x480.
void defaultWindowSize(int& w, int& h) {
    SDL_Rect usable{0, 0, 0, 0};
    int height = 800;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) height = usable.h * 85 / 100;
    height = std::max(height, 480);
    w = height * 9 / 16;
    h = height;
}

}  // namespace

std::unique_ptr<Display> Display::open(const DisplayOptions& options) {
    SDL_SetMainReady();
    std::unique_ptr<Display> display(new Display());
    display->m_headless = options.headless;
    display->m_designW = std::max(options.designWidth, 1);
    display->m_designH = std::max(options.designHeight, 1);
    int w = options.width;
    int h = options.height;

    if (options.headless) {
        if (w <= 0 || h <= 0) {
            w = display->m_designW;
            h = display->m_designH;
        }
        display->m_surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (display->m_surface != nullptr)
            display->m_renderer = SDL_CreateSoftwareRenderer(display->m_surface);
        if (display->m_renderer == nullptr) {
            renderLog(LogSeverity::Error, "render: cannot create the offscreen renderer: " + sdlError());
            return nullptr;
        }
    } else {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            renderLog(LogSeverity::Error,
                      "render: no display for a window (" + sdlError() + "); use --headless");
            return nullptr;
        }
        display->m_videoStarted = true;
        if (w <= 0 || h <= 0) defaultWindowSize(w, h);
        display->m_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                             SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_RESIZABLE);
        if (display->m_window == nullptr) {
            renderLog(LogSeverity::Error, "render: cannot open a window: " + sdlError());
            return nullptr;
        }
        SDL_SetWindowMinimumSize(display->m_window, 90, 160);
        Uint32 flags = SDL_RENDERER_ACCELERATED;
        if (options.vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
        display->m_renderer = SDL_CreateRenderer(display->m_window, -1, flags);
        if (display->m_renderer == nullptr) {
            display->m_renderer = SDL_CreateRenderer(display->m_window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (display->m_renderer == nullptr) {
            renderLog(LogSeverity::Error, "render: cannot create a renderer for the window: " + sdlError());
            return nullptr;
        }
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(display->m_renderer, &info);
        renderLog(LogSeverity::Plain, "render: window " + std::to_string(w) + "x" + std::to_string(h) +
                                          ", renderer " + (info.name != nullptr ? info.name : "unknown"));
    }
    SDL_SetRenderDrawBlendMode(display->m_renderer, SDL_BLENDMODE_BLEND);
    return display;
}

Display::~Display() {
    if (m_renderer != nullptr) SDL_DestroyRenderer(m_renderer);
    if (m_surface != nullptr) SDL_FreeSurface(m_surface);
    if (m_window != nullptr) SDL_DestroyWindow(m_window);
    if (m_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

uint32_t Display::windowId() const {
    return m_window != nullptr ? SDL_GetWindowID(m_window) : 0;
}

int Display::outputWidth() const {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(m_renderer, &w, &h);
    return w;
}

int Display::outputHeight() const {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(m_renderer, &w, &h);
    return h;
}

Letterbox Display::letterbox() const {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(m_renderer, &w, &h);
    return {m_designW, m_designH, w, h, m_safe};
}

Image Display::readPixels() const {
    if (m_flush) m_flush();
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &w, &h) != 0 || w <= 0 || h <= 0) return {};
    // Read the whole target, not only the clip rectangle a frame may have left set.
    SDL_Rect clip{};
    const bool clipped = SDL_RenderIsClipEnabled(m_renderer) == SDL_TRUE;
    if (clipped) SDL_RenderGetClipRect(m_renderer, &clip);
    SDL_RenderSetClipRect(m_renderer, nullptr);
    Image image(w, h);
    const bool ok =
        SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, image.rgba.data(), w * 4) == 0;
    if (clipped) SDL_RenderSetClipRect(m_renderer, &clip);
    if (!ok) {
        renderLog(LogSeverity::Error, "render: cannot read the frame's pixels: " + sdlError());
        return {};
    }
    return image;
}

void Display::present() {
    if (m_flush) m_flush();
    if (m_keepLastFrame) m_lastFrame = readPixels();
    SDL_RenderPresent(m_renderer);
    ++m_presented;
}

Image Display::lastFrame() const {
    if (m_lastFrame) return *m_lastFrame;
    return readPixels();
}

bool Display::writeLastFrame(const std::string& path) const {
    const bool ok = savePng(lastFrame(), path);
    if (ok) renderLog(LogSeverity::Plain, "screenshot: " + path);
    return ok;
}

}  // namespace tavo::platform::render
