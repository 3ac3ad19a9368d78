#include "tavo/render/Letterbox.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavo::platform::render {
namespace {

float positive(int v) {
    return v > 0 ? static_cast<float>(v) : 1.0f;
}

}  // namespace

Rect Letterbox::safeArea() const {
    const float ww = positive(windowWidth);
    const float wh = positive(windowHeight);
    const float left = std::clamp(safe.left, 0.0f, ww);
    const float top = std::clamp(safe.top, 0.0f, wh);
    const float w = std::max(ww - left - std::max(safe.right, 0.0f), 1.0f);
    const float h = std::max(wh - top - std::max(safe.bottom, 0.0f), 1.0f);
    return {std::min(left, ww - 1.0f), std::min(top, wh - 1.0f), w, h};
}

float Letterbox::scale() const {
    const Rect area = safeArea();
    return std::min(area.w / positive(designWidth), area.h / positive(designHeight));
}

Rect Letterbox::content() const {
    const Rect area = safeArea();
    const float s = scale();
    const float w = positive(designWidth) * s;
    const float h = positive(designHeight) * s;
    return {area.x + (area.w - w) * 0.5f, area.y + (area.h - h) * 0.5f, w, h};
}

Rect Letterbox::windowInLogical() const {
    const Point a = windowToLogical({0.0f, 0.0f});
    const Point b = windowToLogical({positive(windowWidth), positive(windowHeight)});
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

Point Letterbox::windowToLogical(Point window) const {
    const Rect c = content();
    const float s = scale();
    return {(window.x - c.x) / s, (window.y - c.y) / s};
}

Point Letterbox::logicalToWindow(Point logical) const {
    const Rect c = content();
    const float s = scale();
    return {c.x + logical.x * s, c.y + logical.y * s};
}

bool Letterbox::inContent(Point window) const {
    return content().contains(window);
}

View::View(float scaleX, float scaleY, float offsetX, float offsetY)
    : m_sx(scaleX != 0.0f ? scaleX : 1.0f),
      m_sy(scaleY != 0.0f ? scaleY : 1.0f),
      m_ox(offsetX),
      m_oy(offsetY) {}

View View::logical(const Letterbox& box) {
    const Rect c = box.content();
    const float s = box.scale();
    return {s, s, c.x, c.y};
}

View View::world(const Letterbox& box, float centerX, float centerY, float halfHeight) {
    const Rect c = box.content();
    const float ppu = c.h / (2.0f * (halfHeight > 0.0f ? halfHeight : 1.0f));
    const Point mid = c.center();
    return {ppu, -ppu, mid.x - centerX * ppu, mid.y + centerY * ppu};
}

float View::scale() const {
    return std::sqrt(std::abs(m_sx * m_sy));
}

std::optional<WindowSize> parseWindowSize(std::string_view text) {
    const auto x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    auto number = [](std::string_view part) -> std::optional<int> {
        int value = 0;
        if (part.empty() || part.front() < '0' || part.front() > '9') return std::nullopt;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (ec != std::errc() || end != part.data() + part.size() || value < 1 || value > 16384)
            return std::nullopt;
        return value;
    };
    const auto w = number(text.substr(0, x));
    const auto h = number(text.substr(x + 1));
    if (!w || !h) return std::nullopt;
    return WindowSize{*w, *h};
}

}  // namespace tavo::platform::render
