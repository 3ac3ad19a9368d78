#pragma once
// The drawing calls the engine's render hook makes each frame, on a Display (window or headless).
//
// A frame: beginFrame() clears the whole output to the bar colour, fills the design area with the
// background and clips all further drawing to the design area (beginEdgeToEdgeFrame() instead fills the
// whole output with the background and clips nothing, so a scene reaches the screen's edges); then shapes,
// text, buttons and particles; then Display::present().
//
// Coordinates: every call takes positions in the current View's units (logical pixels by default; see
// Letterbox.h); lengths (radii, widths, text sizes) scale by the view's scale. Angles are radians,
// counter-clockwise in the caller's coordinates, so in a world view (y up) a positive angle turns
// counter-clockwise on screen and in a logical view (y down) clockwise.
//
// One Renderer draws on one Display and must not outlive it; the display flushes the renderer's batch
// before it presents or reads pixels.
//
// Shapes and texts are triangles handed to SDL_RenderGeometry, batched until the texture or the blending
// changes: texts are quads from the text renderer's glyph atlas (Fonts.h), tinted by their vertices.
// Polygons may be convex or concave (simple, either winding); circles and rings are fans with enough
// segments for a smooth edge at their on-screen size.

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tavo/platform/Device.h"
#include "tavo/render/Fonts.h"
#include "tavo/render/Letterbox.h"
#include "tavo/render/Materials.h"
#include "tavo/render/Particles.h"
#include "tavo/render/Types.h"

namespace tavo::platform::render {

class Display;

struct ButtonStyle {
    Rgba fill{255, 196, 40, 255};
    Rgba pressedFill{214, 150, 20, 255};
    Rgba text{40, 30, 20, 255};
    Rgba outline{0, 0, 0, 0};  // alpha 0: none
    float outlineWidth = 4.0f;
    float cornerRadius = 24.0f;  // caller units; clamped to half the shorter side
    float textSize = 0.0f;       // 0: 45% of the button's height
};

class Renderer {
  public:
    // Text in the font for `language` (Chinese or not; see Fonts.h).
    Renderer(Display& display, SystemLanguage language);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Reads the output size afresh (the window may have been resized), clears, and sets the logical view.
    void beginFrame(Rgba background, Rgba bars = Rgba{0, 0, 0, 255});
    // The same, with the whole output the background's and drawing not clipped to the design area.
    void beginEdgeToEdgeFrame(Rgba background);
    // Sends batched shapes to SDL; done by everything that needs them out, and by Display users before
    // reading pixels.
    void flush();

    const Letterbox& letterbox() const { return m_box; }
    void setView(const View& view) { m_view = view; }
    const View& view() const { return m_view; }
    View logicalView() const { return View::logical(m_box); }

    void fillPolygon(std::span<const Point> points, const Material& material);
    // A box of half extents (halfW, halfH) about `center`, turned by `angle`.
    void fillBox(Point center, float halfW, float halfH, float angle, const Material& material);
    void fillCircle(Point center, float radius, const Material& material);
    // An annulus between the two radii.
    void fillRing(Point center, float innerRadius, float outerRadius, const Material& material);
    void drawLine(Point from, Point to, float width, Rgba color);
    void fillRoundedRect(const Rect& rect, float radius, Rgba color);
    void drawParticles(const ParticleSystem& particles);

    // Text of `size` caller units (the font's em size), placed by `align` at `anchor`. The box drawn, in
    // the view's units, goes to `drawn` when given. False when nothing could be drawn (see Fonts.h).
    bool drawText(std::string_view utf8, Point anchor, float size, Rgba color, TextAlign align = {},
                  Rect* drawn = nullptr);
    // The size (caller units, at most `size`) at which `utf8` is no wider than `maxWidth` caller units:
    // `size` when it fits or cannot be measured (no font).
    float fitTextSize(std::string_view utf8, float size, float maxWidth);
    // A rounded, filled rectangle with `caption` centred on it.
    void drawButton(const Rect& rect, std::string_view caption, const ButtonStyle& style = {},
                    bool pressed = false);

    TextRenderer& text() { return *m_text; }

  private:
    struct Batch;
    void addTriangles(std::span<const Point> points, std::span<const int> indices, const Material& material,
                      std::span<const Point> uvs);
    Rect viewRectToOutput(const Rect& r) const;

    Display& m_display;
    Letterbox m_box;
    View m_view = View::identity();
    std::unique_ptr<Batch> m_batch;
    std::unique_ptr<TextRenderer> m_text;
};

// Triangulates a simple polygon (convex or concave, either winding) into index triples; empty when it has
// fewer than 3 corners or no area.
std::vector<int> triangulate(std::span<const Point> polygon);

}  // namespace tavo::platform::render
