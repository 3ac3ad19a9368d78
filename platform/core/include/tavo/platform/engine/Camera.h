#pragma once
// The main camera: an orthographic view of the x-y plane, looking along +z, shown letterboxed in a window.
//
// Three coordinate systems:
// - screen: window pixels, origin at the top-left, y downwards (what the input source reports);
// - viewport: 0..1 on both axes over the camera's view, origin at the bottom-left (widgets are placed in it);
// - world: the scene's units; the view is `orthographicSize` units from its centre to its top edge.
// The design resolution (720x1280 by default, portrait) fixes the view's aspect ratio; a window of any
// size shows the whole view as large as fits, centred, with bars on the two other sides. Screen points in
// the bars map to viewport values below 0 or above 1.

#include "tavo/platform/engine/Components.h"
#include "tavo/platform/engine/Math.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

// A rectangle in window pixels (origin top-left).
struct PixelRect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    bool operator==(const PixelRect&) const = default;
};

class Camera {
  public:
    Vec3 position{0, 0, -10};
    float orthographicSize = 6.4f;  // half the view's height in world units
    Color background{0.1f, 0.1f, 0.12f, 1.0f};

    void setScreenSize(int width, int height);
    int screenWidth() const { return m_screenW; }
    int screenHeight() const { return m_screenH; }
    void setDesignSize(int width, int height);
    int designWidth() const { return m_designW; }
    int designHeight() const { return m_designH; }
    // Width over height of the view.
    float aspect() const { return static_cast<float>(m_designW) / static_cast<float>(m_designH); }

    // The part of the window that shows the view.
    PixelRect contentRect() const;
    // Window pixels per design pixel (text sizes scale by it).
    float designScale() const;
    // Window pixels per world unit.
    float pixelsPerUnit() const;

    // z is carried through unchanged.
    Vec3 screenToViewport(const Vec3& screen) const;
    Vec3 viewportToScreen(const Vec3& viewport) const;
    // z of the result is the camera's z plus the viewport z (distance along the view axis).
    Vec3 viewportToWorld(const Vec3& viewport) const;
    // z of the result is the distance from the camera along the view axis.
    Vec3 worldToViewport(const Vec3& world) const;
    Vec3 screenToWorld(const Vec3& screen) const { return viewportToWorld(screenToViewport(screen)); }
    Vec3 worldToScreen(const Vec3& world) const { return viewportToScreen(worldToViewport(world)); }
    // A viewport rectangle in window pixels.
    PixelRect viewportToScreen(const ViewRect& rect) const;

  private:
    int m_screenW = 720;
    int m_screenH = 1280;
    int m_designW = 720;
    int m_designH = 1280;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
