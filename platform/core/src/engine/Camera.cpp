#include "tavo/platform/engine/Camera.h"

#include <algorithm>

namespace tavo::platform {

void Camera::setScreenSize(int width, int height) {
    m_screenW = std::max(width, 1);
    m_screenH = std::max(height, 1);
}

void Camera::setDesignSize(int width, int height) {
    m_designW = std::max(width, 1);
    m_designH = std::max(height, 1);
}

float Camera::designScale() const {
    return std::min(static_cast<float>(m_screenW) / static_cast<float>(m_designW),
                    static_cast<float>(m_screenH) / static_cast<float>(m_designH));
}

PixelRect Camera::contentRect() const {
    const float s = designScale();
    const float w = static_cast<float>(m_designW) * s;
    const float h = static_cast<float>(m_designH) * s;
    return {(static_cast<float>(m_screenW) - w) * 0.5f, (static_cast<float>(m_screenH) - h) * 0.5f, w, h};
}

float Camera::pixelsPerUnit() const {
    const float size = orthographicSize > 0.0f ? orthographicSize : 1.0f;
    return contentRect().h / (2.0f * size);
}

Vec3 Camera::screenToViewport(const Vec3& screen) const {
    const PixelRect r = contentRect();
    return {(screen.x - r.x) / r.w, 1.0f - (screen.y - r.y) / r.h, screen.z};
}

Vec3 Camera::viewportToScreen(const Vec3& viewport) const {
    const PixelRect r = contentRect();
    return {r.x + viewport.x * r.w, r.y + (1.0f - viewport.y) * r.h, viewport.z};
}

Vec3 Camera::viewportToWorld(const Vec3& viewport) const {
    const float halfH = orthographicSize;
    const float halfW = orthographicSize * aspect();
    return {position.x + (viewport.x * 2.0f - 1.0f) * halfW, position.y + (viewport.y * 2.0f - 1.0f) * halfH,
            position.z + viewport.z};
}

Vec3 Camera::worldToViewport(const Vec3& world) const {
    const float halfH = orthographicSize > 0.0f ? orthographicSize : 1.0f;
    const float halfW = halfH * aspect();
    return {((world.x - position.x) / halfW + 1.0f) * 0.5f, ((world.y - position.y) / halfH + 1.0f) * 0.5f,
            world.z - position.z};
}

PixelRect Camera::viewportToScreen(const ViewRect& rect) const {
    const Vec3 topLeft = viewportToScreen(Vec3{rect.x, rect.y + rect.h, 0});
    const Vec3 bottomRight = viewportToScreen(Vec3{rect.x + rect.w, rect.y, 0});
    return {topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
}

}  // namespace tavo::platform
