#include "tavo/render/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "tavo/render/Display.h"
#include "tavo/render/RenderLog.h"

namespace tavo::platform::render {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

float cross(Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

float signedArea(std::span<const Point> p) {
    float a = 0.0f;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) a += p[j].x * p[i].y - p[i].x * p[j].y;
    return a * 0.5f;
}

bool inTriangle(Point p, Point a, Point b, Point c) {
    // Counter-clockwise triangle; points on an edge count as inside, so no ear cuts through a corner.
    return cross(a, b, p) >= 0.0f && cross(b, c, p) >= 0.0f && cross(c, a, p) >= 0.0f;
}

// Segments for a circle of `radiusPx` output pixels: about 5 pixels of rim each.
int circleSegments(float radiusPx) {
    const float n = std::ceil(kTwoPi * std::max(radiusPx, 0.0f) / 5.0f);
    return static_cast<int>(std::clamp(n, 12.0f, 160.0f));
}

Rect bounds(std::span<const Point> points) {
    float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (Point p : points) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<Point> boundsUvs(std::span<const Point> points) {
    const Rect b = bounds(points);
    std::vector<Point> uvs;
    uvs.reserve(points.size());
    for (Point p : points) {
        uvs.push_back({b.w > 0 ? (p.x - b.x) / b.w : 0.0f, b.h > 0 ? (p.y - b.y) / b.h : 0.0f});
    }
    return uvs;
}

SDL_Color sdlColor(Rgba c) {
    return {c.r, c.g, c.b, c.a};
}

}  // namespace

std::vector<int> triangulate(std::span<const Point> polygon) {
    const int n = static_cast<int>(polygon.size());
    std::vector<int> out;
    if (n < 3) return out;
    const float area = signedArea(polygon);
    if (!(std::abs(area) > 1e-9f)) return out;
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = area > 0.0f ? i : n - 1 - i;  // counter-clockwise order

    bool convex = true;
    for (int i = 0; i < n && convex; ++i) {
        if (cross(polygon[v[i]], polygon[v[(i + 1) % n]], polygon[v[(i + 2) % n]]) < 0.0f) convex = false;
    }
    if (convex) {
        for (int i = 1; i + 1 < n; ++i) out.insert(out.end(), {v[0], v[i], v[i + 1]});
        return out;
    }

    // Ear clipping. A polygon that is not simple may leave no ear: the rest then goes out as a fan rather
    // than looping for ever.
    int guard = 2 * n;
    for (int i = 0; v.size() > 3 && guard > 0;) {
        const int m = static_cast<int>(v.size());
        const int a = v[(i + m - 1) % m], b = v[i % m], c = v[(i + 1) % m];
        bool ear = cross(polygon[a], polygon[b], polygon[c]) > 0.0f;
        for (int k = 0; ear && k < m; ++k) {
            const int p = v[k];
            if (p == a || p == b || p == c) continue;
            if (inTriangle(polygon[p], polygon[a], polygon[b], polygon[c])) ear = false;
        }
        if (ear) {
            out.insert(out.end(), {a, b, c});
            v.erase(v.begin() + (i % m));
            guard = 2 * static_cast<int>(v.size());
        } else {
            ++i;
            --guard;
        }
    }
    for (size_t i = 1; i + 1 < v.size(); ++i) out.insert(out.end(), {v[0], v[i], v[i + 1]});
    return out;
}

struct Renderer::Batch {
    SDL_Renderer* sdl = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    std::map<std::string, SDL_Texture*, std::less<>> patterns;
    std::set<std::string, std::less<>> unknownPatterns;
    std::vector<GlyphQuad> glyphs;  // reused by drawText

    ~Batch() {
        for (auto& [name, tex] : patterns) SDL_DestroyTexture(tex);
    }

    // Opaque shapes are drawn without blending: the software renderer's blended fill costs several times
    // as much per pixel.
    void flush() {
        if (!indices.empty()) {
            const SDL_BlendMode mode = blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
            if (texture != nullptr) {
                SDL_SetTextureBlendMode(texture, mode);
            } else {
                SDL_SetRenderDrawBlendMode(sdl, mode);
            }
            SDL_RenderGeometry(sdl, texture, vertices.data(), static_cast<int>(vertices.size()),
                               indices.data(), static_cast<int>(indices.size()));
            SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
        }
        vertices.clear();
        indices.clear();
    }

    void use(SDL_Texture* tex, bool blended) {
        if (tex != texture || blended != blend) {
            flush();
            texture = tex;
            blend = blended;
        }
    }

    bool blend = false;

    SDL_Texture* pattern(const std::string& name) {
        if (name.empty()) return nullptr;
        if (auto it = patterns.find(name); it != patterns.end()) return it->second;
        if (unknownPatterns.count(name) != 0) return nullptr;
        const std::optional<Image> tile = generatePattern(name);
        SDL_Texture* tex = nullptr;
        if (tile) {
            tex = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, tile->width,
                                    tile->height);
            if (tex != nullptr) {
                SDL_UpdateTexture(tex, nullptr, tile->rgba.data(), tile->width * 4);
                SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
            }
        }
        if (tex == nullptr) {
            renderLog(LogSeverity::Warning,
                      "render: unknown material pattern \"" + name + "\", drawn as its colour");
            unknownPatterns.insert(name);
            return nullptr;
        }
        patterns.emplace(name, tex);
        return tex;
    }
};

Renderer::Renderer(Display& display, SystemLanguage language)
    : m_display(display),
      m_box(display.letterbox()),
      m_batch(std::make_unique<Batch>()),
      m_text(std::make_unique<TextRenderer>(display.sdlRenderer(), language)) {
    m_batch->sdl = display.sdlRenderer();
    m_view = View::logical(m_box);
    m_display.setFlushHook([this] { flush(); });
    // Glyphs already batched must be drawn before the atlas is overwritten.
    m_text->setBeforeAtlasReset([this] { flush(); });
}

Renderer::~Renderer() {
    m_display.setFlushHook({});
}

void Renderer::beginFrame(Rgba background, Rgba bars) {
    m_batch->vertices.clear();
    m_batch->indices.clear();
    m_box = m_display.letterbox();
    m_view = View::logical(m_box);
    SDL_Renderer* r = m_batch->sdl;
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawColor(r, bars.r, bars.g, bars.b, 255);
    SDL_RenderClear(r);
    const Rect c = m_box.content();
    const int x0 = static_cast<int>(std::lround(c.x));
    const int y0 = static_cast<int>(std::lround(c.y));
    const SDL_Rect content{x0, y0, static_cast<int>(std::lround(c.x + c.w)) - x0,
                           static_cast<int>(std::lround(c.y + c.h)) - y0};
    SDL_SetRenderDrawColor(r, background.r, background.g, background.b, 255);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_RenderFillRect(r, &content);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_RenderSetClipRect(r, &content);
}

void Renderer::beginEdgeToEdgeFrame(Rgba background) {
    m_batch->vertices.clear();
    m_batch->indices.clear();
    m_box = m_display.letterbox();
    m_view = View::logical(m_box);
    SDL_Renderer* r = m_batch->sdl;
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawColor(r, background.r, background.g, background.b, 255);
    SDL_RenderClear(r);
}

void Renderer::flush() {
    m_batch->flush();
}

void Renderer::addTriangles(std::span<const Point> points, std::span<const int> indices,
                            const Material& material, std::span<const Point> uvs) {
    if (points.empty() || indices.empty() || material.color.a == 0) return;
    SDL_Texture* tex = m_batch->pattern(material.pattern);
    m_batch->use(tex, material.color.a < 255);
    const int base = static_cast<int>(m_batch->vertices.size());
    const SDL_Color color = sdlColor(material.color);
    for (size_t i = 0; i < points.size(); ++i) {
        const Point o = m_view.apply(points[i]);
        const Point uv = (tex != nullptr && i < uvs.size()) ? uvs[i] : Point{0, 0};
        m_batch->vertices.push_back(SDL_Vertex{{o.x, o.y}, color, {uv.x, uv.y}});
    }
    for (int i : indices) m_batch->indices.push_back(base + i);
}

void Renderer::fillPolygon(std::span<const Point> points, const Material& material) {
    const std::vector<int> tris = triangulate(points);
    if (tris.empty()) return;
    const std::vector<Point> uvs = material.pattern.empty() ? std::vector<Point>{} : boundsUvs(points);
    addTriangles(points, tris, material, uvs);
}

void Renderer::fillBox(Point center, float halfW, float halfH, float angle, const Material& material) {
    halfW = std::abs(halfW);
    halfH = std::abs(halfH);
    if (halfW <= 0.0f || halfH <= 0.0f) return;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    auto place = [&](float lx, float ly) {
        return Point{center.x + lx * c - ly * s, center.y + lx * s + ly * c};
    };
    if (material.pattern.empty() || m_batch->pattern(material.pattern) == nullptr) {
        const Point corners[] = {place(-halfW, -halfH), place(halfW, -halfH), place(halfW, halfH),
                                 place(-halfW, halfH)};
        const int quad[] = {0, 1, 2, 0, 2, 3};
        addTriangles(corners, quad, Material::solid(material.color), {});
        return;
    }
    // The pattern repeats every `tile` units: one quad per whole or partial tile (at most 64 a side).
    const float tile = material.tile > 0.0f ? material.tile : 1.0f;
    const int nx = static_cast<int>(std::clamp(std::ceil(2.0f * halfW / tile), 1.0f, 64.0f));
    const int ny = static_cast<int>(std::clamp(std::ceil(2.0f * halfH / tile), 1.0f, 64.0f));
    const float stepX = std::max(tile, 2.0f * halfW / 64.0f);
    const float stepY = std::max(tile, 2.0f * halfH / 64.0f);
    std::vector<Point> pts;
    std::vector<Point> uvs;
    std::vector<int> idx;
    pts.reserve(static_cast<size_t>(nx * ny * 4));
    for (int j = 0; j < ny; ++j) {
        const float y0 = -halfH + j * stepY;
        const float y1 = std::min(halfH, y0 + stepY);
        for (int i = 0; i < nx; ++i) {
            const float x0 = -halfW + i * stepX;
            const float x1 = std::min(halfW, x0 + stepX);
            const int b = static_cast<int>(pts.size());
            pts.insert(pts.end(), {place(x0, y0), place(x1, y0), place(x1, y1), place(x0, y1)});
            const float u = (x1 - x0) / stepX;
            const float v = (y1 - y0) / stepY;
            uvs.insert(uvs.end(), {{0, 0}, {u, 0}, {u, v}, {0, v}});
            idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
    }
    addTriangles(pts, idx, material, uvs);
}

void Renderer::fillCircle(Point center, float radius, const Material& material) {
    radius = std::abs(radius);
    if (radius <= 0.0f) return;
    const int n = circleSegments(radius * m_view.scale());
    std::vector<Point> pts;
    std::vector<Point> uvs;
    std::vector<int> idx;
    pts.reserve(static_cast<size_t>(n) + 1);
    pts.push_back(center);
    uvs.push_back({0.5f, 0.5f});
    for (int i = 0; i < n; ++i) {
        const float a = kTwoPi * static_cast<float>(i) / static_cast<float>(n);
        pts.push_back({center.x + radius * std::cos(a), center.y + radius * std::sin(a)});
        uvs.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
        idx.insert(idx.end(), {0, 1 + i, 1 + (i + 1) % n});
    }
    addTriangles(pts, idx, material, uvs);
}

void Renderer::fillRing(Point center, float innerRadius, float outerRadius, const Material& material) {
    float inner = std::abs(innerRadius);
    float outer = std::abs(outerRadius);
    if (inner > outer) std::swap(inner, outer);
    if (outer <= 0.0f || outer == inner) return;
    if (inner <= 0.0f) {
        fillCircle(center, outer, material);
        return;
    }
    const int n = circleSegments(outer * m_view.scale());
    const float k = inner / outer;
    std::vector<Point> pts;
    std::vector<Point> uvs;
    std::vector<int> idx;
    pts.reserve(static_cast<size_t>(2 * n));
    for (int i = 0; i < n; ++i) {
        const float a = kTwoPi * static_cast<float>(i) / static_cast<float>(n);
        const float ca = std::cos(a), sa = std::sin(a);
        pts.push_back({center.x + outer * ca, center.y + outer * sa});
        pts.push_back({center.x + inner * ca, center.y + inner * sa});
        uvs.push_back({0.5f + 0.5f * ca, 0.5f + 0.5f * sa});
        uvs.push_back({0.5f + 0.5f * k * ca, 0.5f + 0.5f * k * sa});
        const int o0 = 2 * i, i0 = 2 * i + 1, o1 = 2 * ((i + 1) % n), i1 = o1 + 1;
        idx.insert(idx.end(), {o0, o1, i1, o0, i1, i0});
    }
    addTriangles(pts, idx, material, uvs);
}

void Renderer::drawLine(Point from, Point to, float width, Rgba color) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float len = std::hypot(dx, dy);
    if (len <= 0.0f || width <= 0.0f) return;
    const float nx = -dy / len * width * 0.5f;
    const float ny = dx / len * width * 0.5f;
    const Point q[] = {{from.x + nx, from.y + ny},
                       {to.x + nx, to.y + ny},
                       {to.x - nx, to.y - ny},
                       {from.x - nx, from.y - ny}};
    const int idx[] = {0, 1, 2, 0, 2, 3};
    addTriangles(q, idx, Material::solid(color), {});
}

void Renderer::fillRoundedRect(const Rect& rect, float radius, Rgba color) {
    const float w = std::abs(rect.w);
    const float h = std::abs(rect.h);
    if (w <= 0.0f || h <= 0.0f) return;
    const float x0 = std::min(rect.x, rect.x + rect.w);
    const float y0 = std::min(rect.y, rect.y + rect.h);
    const float r = std::clamp(radius, 0.0f, std::min(w, h) * 0.5f);
    if (r <= 0.0f) {
        const Point q[] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
        fillPolygon(q, Material::solid(color));
        return;
    }
    const int k = std::clamp(circleSegments(r * m_view.scale()) / 4, 2, 24);
    const Point centers[] = {
        {x0 + w - r, y0 + h - r}, {x0 + r, y0 + h - r}, {x0 + r, y0 + r}, {x0 + w - r, y0 + r}};
    std::vector<Point> pts;
    pts.reserve(static_cast<size_t>(4 * (k + 1)));
    for (int corner = 0; corner < 4; ++corner) {
        for (int i = 0; i <= k; ++i) {
            const float a =
                (static_cast<float>(corner) + static_cast<float>(i) / static_cast<float>(k)) * kTwoPi / 4.0f;
            pts.push_back({centers[corner].x + r * std::cos(a), centers[corner].y + r * std::sin(a)});
        }
    }
    fillPolygon(pts, Material::solid(color));
}

void Renderer::drawParticles(const ParticleSystem& particles) {
    if (particles.alive() == 0) return;
    m_batch->use(nullptr, true);
    for (const Particle& p : particles.particles()) {
        const Rgba c = ParticleSystem::colorOf(p);
        if (c.a == 0) continue;
        const float half = ParticleSystem::sizeOf(p) * 0.5f;
        const Point a = m_view.apply({p.position.x - half, p.position.y - half});
        const Point b = m_view.apply({p.position.x + half, p.position.y + half});
        const SDL_Color col = sdlColor(c);
        const int base = static_cast<int>(m_batch->vertices.size());
        m_batch->vertices.push_back({{a.x, a.y}, col, {0, 0}});
        m_batch->vertices.push_back({{b.x, a.y}, col, {0, 0}});
        m_batch->vertices.push_back({{b.x, b.y}, col, {0, 0}});
        m_batch->vertices.push_back({{a.x, b.y}, col, {0, 0}});
        m_batch->indices.insert(m_batch->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}

Rect Renderer::viewRectToOutput(const Rect& r) const {
    const Point a = m_view.apply({r.x, r.y});
    const Point b = m_view.apply({r.x + r.w, r.y + r.h});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

bool Renderer::drawText(std::string_view utf8, Point anchor, float size, Rgba color, TextAlign align,
                        Rect* drawn) {
    const int px = static_cast<int>(std::lround(size * m_view.scale()));
    if (px <= 0) return false;
    Rect out;
    std::vector<GlyphQuad>& quads = m_batch->glyphs;
    if (!m_text->layout(utf8, m_view.apply(anchor), px, align, quads, &out)) return false;
    if (!quads.empty() && color.a != 0) {
        // Glyph quads in output pixels, from the atlas, in the same batch as the shapes around them.
        m_batch->use(m_text->atlasTexture(), true);
        const SDL_Color c = sdlColor(color);
        for (const GlyphQuad& q : quads) {
            const int base = static_cast<int>(m_batch->vertices.size());
            const float x0 = q.dst.x, y0 = q.dst.y, x1 = q.dst.x + q.dst.w, y1 = q.dst.y + q.dst.h;
            const float u0 = q.uv.x, v0 = q.uv.y, u1 = q.uv.x + q.uv.w, v1 = q.uv.y + q.uv.h;
            m_batch->vertices.push_back(SDL_Vertex{{x0, y0}, c, {u0, v0}});
            m_batch->vertices.push_back(SDL_Vertex{{x1, y0}, c, {u1, v0}});
            m_batch->vertices.push_back(SDL_Vertex{{x1, y1}, c, {u1, v1}});
            m_batch->vertices.push_back(SDL_Vertex{{x0, y1}, c, {u0, v1}});
            for (int i : {0, 1, 2, 0, 2, 3}) m_batch->indices.push_back(base + i);
        }
    }
    if (drawn != nullptr) {
        const Point a = m_view.inverse({out.x, out.y});
        const Point b = m_view.inverse({out.x + out.w, out.y + out.h});
        *drawn = {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    }
    return true;
}

float Renderer::fitTextSize(std::string_view utf8, float size, float maxWidth) {
    const float scale = m_view.scale();
    const int px = static_cast<int>(std::lround(size * scale));
    if (px <= 0 || maxWidth <= 0.0f || utf8.empty()) return size;
    const std::optional<TextExtent> extent = m_text->measure(utf8, px);
    if (!extent || extent->width <= 0) return size;
    const float width = static_cast<float>(extent->width) / scale;
    if (width <= maxWidth) return size;
    // Glyph widths do not scale exactly with the size: take a little off for the rounding.
    return size * (maxWidth / width) * 0.97f;
}

void Renderer::drawButton(const Rect& rect, std::string_view caption, const ButtonStyle& style,
                          bool pressed) {
    const float h = std::abs(rect.h);
    if (style.outline.a != 0 && style.outlineWidth > 0.0f) {
        const float o = style.outlineWidth;
        const float sx = rect.w >= 0 ? 1.0f : -1.0f;
        const float sy = rect.h >= 0 ? 1.0f : -1.0f;
        fillRoundedRect({rect.x - o * sx, rect.y - o * sy, rect.w + 2 * o * sx, rect.h + 2 * o * sy},
                        style.cornerRadius + o, style.outline);
    }
    fillRoundedRect(rect, style.cornerRadius, pressed ? style.pressedFill : style.fill);
    if (caption.empty()) return;
    const float size = style.textSize > 0.0f ? style.textSize : h * 0.45f;
    drawText(caption, rect.center(), size, style.text, TextAlign{HAlign::Center, VAlign::Middle});
}

}  // namespace tavo::platform::render
