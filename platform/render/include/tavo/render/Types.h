#pragma once
// Plain value types of the drawing layer: colours, points and rectangles. No SDL type appears in this
// library's headers, so its users need neither SDL's headers nor its include paths.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tavo::platform::render {

// A colour with 8 bits per channel, not premultiplied; alpha 255 is opaque.
struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    bool operator==(const Rgba&) const = default;

    // From channels in 0..1 (the engine's float colours); values outside are clamped.
    static Rgba fromFloat(float r, float g, float b, float a = 1.0f) {
        auto c = [](float v) {
            return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        };
        return {c(r), c(g), c(b), c(a)};
    }
    Rgba withAlpha(uint8_t alpha) const { return {r, g, b, alpha}; }
};

// Linear blend: t = 0 gives `from`, t = 1 gives `to`.
inline Rgba mix(Rgba from, Rgba to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    auto m = [t](uint8_t x, uint8_t y) {
        return static_cast<uint8_t>(std::lround(static_cast<float>(x) + (static_cast<float>(y) - x) * t));
    };
    return {m(from.r, to.r), m(from.g, to.g), m(from.b, to.b), m(from.a, to.a)};
}

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Point&) const = default;
};

// An axis-aligned rectangle: (x, y) is its smallest corner, w and h its extent.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    bool operator==(const Rect&) const = default;

    Point center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    bool contains(Point p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
};

}  // namespace tavo::platform::render
