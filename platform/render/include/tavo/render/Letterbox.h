#pragma once
// Where the game's portrait design area sits in a window of any size, and the coordinate maps the drawing
// code works through.
//
// Letterbox: the design area (720x1280 logical pixels by default) is shown as large as it fits inside the
// window's safe area, centred there, at the same scale on both axes; the rest of the window is margin (left
// and right on a wide window, top and bottom on a tall one such as a phone's). The drawing layer paints the
// margins with the scene's background (Renderer::beginEdgeToEdgeFrame), so the picture reaches the screen's
// edges while everything placed in design coordinates stays inside the safe area. The safe area is the
// window less the insets a phone keeps for its notch, rounded corners and home indicator (zero on the
// desktop). The scale is not rounded to whole numbers, so the design area always fills one dimension of
// the safe area. With the engine camera's screen set to the safe area's size (safeArea()), the camera's
// content rectangle is this one less the safe area's origin, so positions mapped by either agree. Logical
// pixels have their origin at the design area's top-left, y downwards; window pixels have theirs at the
// window's top-left.
//
// View: the map from the coordinates a caller draws in to output pixels, an axis-aligned scale and offset
// (orthographic; no rotation or perspective). Three are ready-made: output pixels as they are, logical
// pixels through the letterbox, and a world camera (world units, y upwards) through the letterbox.

#include <optional>
#include <string_view>

#include "tavo/render/Types.h"

namespace tavo::platform::render {

inline constexpr int kDesignWidth = 720;
inline constexpr int kDesignHeight = 1280;

// Window pixels kept clear at each edge.
struct Insets {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    bool operator==(const Insets&) const = default;
};

struct Letterbox {
    Letterbox() = default;
    Letterbox(int designW, int designH, int windowW, int windowH, Insets safeInsets = {})
        : designWidth(designW),
          designHeight(designH),
          windowWidth(windowW),
          windowHeight(windowH),
          safe(safeInsets) {}

    int designWidth = kDesignWidth;
    int designHeight = kDesignHeight;
    int windowWidth = kDesignWidth;
    int windowHeight = kDesignHeight;
    Insets safe;  // negative values count as 0; insets wider than the window leave a 1x1 safe area

    // Window pixels per logical pixel. A window of zero width or height (minimised) counts as 1x1, so
    // the maps stay finite.
    float scale() const;
    // The design area in window pixels.
    Rect content() const;
    // The safe area in window pixels (the whole window when there are no insets).
    Rect safeArea() const;
    // The whole window in logical pixels (reaches past the design area where there are margins).
    Rect windowInLogical() const;
    Point windowToLogical(Point window) const;
    Point logicalToWindow(Point logical) const;
    // True when a window position falls on the design area rather than a bar.
    bool inContent(Point window) const;
};

class View {
  public:
    // out.x = x * scaleX + offsetX, out.y = y * scaleY + offsetY. Neither scale may be 0.
    View(float scaleX, float scaleY, float offsetX, float offsetY);

    static View identity() { return {1.0f, 1.0f, 0.0f, 0.0f}; }
    // Logical pixels of the design area (y down) to window pixels.
    static View logical(const Letterbox& box);
    // World units (y up) to window pixels: the world point (centerX, centerY) at the design area's centre,
    // `halfHeight` world units from there to its top edge (the orthographic size).
    static View world(const Letterbox& box, float centerX, float centerY, float halfHeight);

    Point apply(Point p) const { return {p.x * m_sx + m_ox, p.y * m_sy + m_oy}; }
    Point inverse(Point p) const { return {(p.x - m_ox) / m_sx, (p.y - m_oy) / m_sy}; }
    // Output pixels per caller unit (lengths such as radii, line widths and text sizes scale by it).
    float scale() const;
    // True when the view turns the y axis upwards (world views): angles then turn the other way on screen.
    bool flipsY() const { return (m_sx < 0.0f) != (m_sy < 0.0f); }

  private:
    float m_sx;
    float m_sy;
    float m_ox;
    float m_oy;
};

// "WxH" (for example "540x960") with both numbers from 1 to 16384; anything else is nullopt.
struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};
std::optional<WindowSize> parseWindowSize(std::string_view text);

}  // namespace tavo::platform::render
