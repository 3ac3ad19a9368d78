#include "app/WorldRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "tavo/platform/engine/World.h"
#include "tavo/render/Audio.h"
#include "tavo/render/RenderLog.h"

namespace ringroll::app {

using tavo::platform::render::Point;
using tavo::platform::render::Rect;
using tavo::platform::render::Rgba;

namespace {

// Columns of the affine's upper-left 2x2 (the images of the local x and y axes in the world plane).
struct Axes {
    float xx, xy, yx, yy;
};

Axes axesOf(const tavo::platform::Affine& a) {
    return {a.m[0][0], a.m[1][0], a.m[0][1], a.m[1][1]};
}

Point worldPoint(const tavo::platform::Affine& a, tavo::platform::Vec2 local) {
    const tavo::platform::Vec2 p = a.apply(local);
    return {p.x, p.y};
}

tavo::platform::render::TextAlign textAlignOf(tavo::platform::TextAlign align) {
    using tavo::platform::render::HAlign;
    using tavo::platform::render::VAlign;
    switch (align) {
        case tavo::platform::TextAlign::Left:
            return {HAlign::Left, VAlign::Middle};
        case tavo::platform::TextAlign::Right:
            return {HAlign::Right, VAlign::Middle};
        case tavo::platform::TextAlign::Center:
            break;
    }
    return {HAlign::Center, VAlign::Middle};
}

}  // namespace

Rgba toRgba(const tavo::platform::Color& c) {
    return Rgba::fromFloat(c.r, c.g, c.b, c.a);
}

tavo::platform::render::Material toRenderMaterial(const tavo::platform::Material& material) {
    tavo::platform::render::Material m;
    m.color = toRgba(material.color);
    m.pattern = material.texture;
    m.tile = kPatternTileUnits;
    return m;
}

Rect viewportToLogical(const tavo::platform::ViewRect& r, int designWidth, int designHeight) {
    const float w = static_cast<float>(designWidth);
    const float h = static_cast<float>(designHeight);
    return {r.x * w, (1.0f - r.y - r.h) * h, r.w * w, r.h * h};
}

WorldRenderer::WorldRenderer(tavo::platform::render::Renderer& renderer,
                             tavo::platform::render::AudioOutput* audio)
    : m_renderer(renderer), m_audio(audio) {}

void WorldRenderer::collect(tavo::platform::World& world) {
    m_shapes.clear();
    m_ui.clear();
    m_emitters.clear();
    m_pressedNow.clear();
    world.forEachActive([&](tavo::platform::SceneObject o, const tavo::platform::Affine& at) {
        if (const tavo::platform::Shape* s = world.get<tavo::platform::Shape>(o))
            m_shapes.push_back({s->order, s, at});
        const tavo::platform::Button* b = world.get<tavo::platform::Button>(o);
        if (b != nullptr && b->pressed() && b->interactable && b->onClick.size() > 0)
            m_pressedNow.insert(key(o));
        const tavo::platform::TextWidget* t = world.get<tavo::platform::TextWidget>(o);
        if (b != nullptr || t != nullptr) m_ui.push_back({b, t});
        if (world.get<tavo::platform::ParticleEmitter>(o) != nullptr) m_emitters.emplace_back(o, at);
    });
    std::stable_sort(m_shapes.begin(), m_shapes.end(),
                     [](const ShapeItem& a, const ShapeItem& b) { return a.order < b.order; });
}

void WorldRenderer::draw(tavo::platform::World& world, double dt, bool visible) {
    ++m_frames;
    const tavo::platform::Camera& camera = world.camera();
    if (visible) m_renderer.beginEdgeToEdgeFrame(toRgba(camera.background));
    collect(world);
    // Particles belong to the scene that made them: a win burst does not drift over the next level.
    if (world.sceneLoads() != m_sceneLoads) {
        m_sceneLoads = world.sceneLoads();
        m_particles.clear();
    }

    m_renderer.setView(tavo::platform::render::View::world(m_renderer.letterbox(), camera.position.x,
                                                           camera.position.y, camera.orthographicSize));
    if (visible)
        for (const ShapeItem& item : m_shapes) drawShape(item);

    m_particles.update(static_cast<float>(std::max(dt, 0.0)));
    for (auto& [object, at] : m_emitters)
        if (tavo::platform::ParticleEmitter* e = world.get<tavo::platform::ParticleEmitter>(object))
            runEmitter(object, *e, at, dt);
    if (visible) {
        m_renderer.drawParticles(m_particles);
        m_renderer.setView(m_renderer.logicalView());
        for (const UiItem& item : m_ui) drawUi(world, item);
    }

    // Sounds: every source takes its pending plays, so that none is kept for later; only active ones sound,
    // and none while the player has the sound off. A looping "music" source that is active keeps the music
    // going.
    m_muted = m_isMuted ? m_isMuted() : false;
    bool music = false;
    auto walk = [&](auto& self, tavo::platform::SceneObject o, bool active) -> void {
        active = active && world.activeSelf(o) && !world.markedForDestroy(o);
        if (tavo::platform::SoundSource* s = world.get<tavo::platform::SoundSource>(o)) {
            const int pending = s->takePending();
            for (int i = 0; i < pending && active && !m_muted; ++i) playSound(*s);
            if (active && s->loop && s->clip == "music") music = true;
        }
        for (tavo::platform::SceneObject c : world.children(o)) self(self, c, active);
    };
    for (tavo::platform::SceneObject root : world.roots()) walk(walk, root, true);
    // A button going down taps.
    for (std::uint64_t k : m_pressedNow)
        if (!m_pressedBefore.contains(k) && !m_muted) {
            ++m_soundsPlayed;
            ++m_taps;
            if (m_audio != nullptr) m_audio->play(tavo::platform::render::SoundId::Tap, 0.7f);
        }
    m_pressedBefore.swap(m_pressedNow);
    m_musicOn = music && !m_muted;
    if (m_audio != nullptr) {
        m_audio->setMuted(m_muted);
        m_audio->setMusic(m_musicOn);
    }

    if (m_frames % 120 == 0) forgetGone(world);
}

void WorldRenderer::drawShape(const ShapeItem& item) {
    const tavo::platform::Shape& s = *item.shape;
    const tavo::platform::Affine& a = item.world;
    const tavo::platform::render::Material material = toRenderMaterial(s.material);
    const Axes ax = axesOf(a);
    const float lenX = std::hypot(ax.xx, ax.xy);
    const float lenY = std::hypot(ax.yx, ax.yy);
    const float meanScale = std::sqrt(std::abs(ax.xx * ax.yy - ax.xy * ax.yx));
    using Kind = tavo::platform::ShapeData::Kind;
    switch (s.kind) {
        case Kind::Box: {
            const float dot = ax.xx * ax.yx + ax.xy * ax.yy;
            if (std::abs(dot) <= 1e-4f * std::max(lenX * lenY, 1e-12f)) {
                m_renderer.fillBox(worldPoint(a, {0, 0}), s.size.x * 0.5f * lenX, s.size.y * 0.5f * lenY,
                                   std::atan2(ax.xy, ax.xx), material);
            } else {  // skewed by a non-uniform scale above a rotation: the exact outline
                const float hx = s.size.x * 0.5f, hy = s.size.y * 0.5f;
                const Point corners[] = {worldPoint(a, {-hx, -hy}), worldPoint(a, {hx, -hy}),
                                         worldPoint(a, {hx, hy}), worldPoint(a, {-hx, hy})};
                m_renderer.fillPolygon(corners, material);
            }
            break;
        }
        case Kind::Circle:
            fillCircle(worldPoint(a, {0, 0}), s.radius * meanScale, material);
            break;
        case Kind::Ring:
            m_renderer.fillRing(worldPoint(a, {0, 0}), s.innerRadius * meanScale, s.radius * meanScale,
                                material);
            break;
        case Kind::Polygons: {
            std::vector<Point> points;
            for (const auto& polygon : s.polygons) {
                points.clear();
                for (const tavo::platform::Vec2& p : polygon) points.push_back(worldPoint(a, p));
                m_renderer.fillPolygon(points, material);
            }
            break;
        }
    }
}

void WorldRenderer::fillCircle(Point center, float radius, const tavo::platform::render::Material& material) {
    radius = std::abs(radius);
    const float onScreen = radius * m_renderer.view().scale();
    if (!material.pattern.empty() || onScreen <= kSlabCircleMinPixels) {
        m_renderer.fillCircle(center, radius, material);
        return;
    }
    // Horizontal slabs between pairs of rim points at equal angles: the same rim as a fan of about 5 output
    // pixels per segment, in triangles whose bounds hug the disc.
    const int slabs =
        std::clamp(static_cast<int>(std::ceil(std::numbers::pi_v<float> * onScreen / 5.0f)), 8, 128);
    Point quad[4];
    float prevS = 0.0f, prevC = 1.0f;
    for (int k = 1; k <= slabs; ++k) {
        const float angle = std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(slabs);
        const float sn = std::sin(angle), cs = std::cos(angle);
        quad[0] = {center.x - radius * prevS, center.y + radius * prevC};
        quad[1] = {center.x + radius * prevS, center.y + radius * prevC};
        quad[2] = {center.x + radius * sn, center.y + radius * cs};
        quad[3] = {center.x - radius * sn, center.y + radius * cs};
        if (k == 1) {
            const Point tri[3] = {quad[0], quad[2], quad[3]};
            m_renderer.fillPolygon(tri, material);
        } else if (k == slabs) {
            const Point tri[3] = {quad[0], quad[1], quad[2]};
            m_renderer.fillPolygon(tri, material);
        } else {
            m_renderer.fillPolygon(quad, material);
        }
        prevS = sn;
        prevC = cs;
    }
}

void WorldRenderer::drawUi(const tavo::platform::World& world, const UiItem& item) {
    const tavo::platform::Camera& camera = world.camera();
    const int dw = camera.designWidth();
    const int dh = camera.designHeight();
    if (const tavo::platform::Button* b = item.button) {
        const Rect r = viewportToLogical(b->rect, dw, dh);
        Rgba fill = toRgba(b->pressed() ? b->pressedColor : b->color);
        if (!b->interactable) fill.a = static_cast<uint8_t>(fill.a / 2);
        m_renderer.fillRoundedRect(r, std::min(r.w, r.h) * 0.25f, fill);
    }
    if (const tavo::platform::TextWidget* t = item.text) {
        if (t->text().empty()) return;
        const Rect r = viewportToLogical(t->rect, dw, dh);
        Point anchor{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
        if (t->align == tavo::platform::TextAlign::Left) anchor.x = r.x;
        if (t->align == tavo::platform::TextAlign::Right) anchor.x = r.x + r.w;
        // A text wider than its rectangle (a long level number, a longer translation) is drawn smaller so
        // that it stays inside and never runs into its neighbours.
        const float size = m_renderer.fitTextSize(t->text(), t->fontSize, r.w);
        m_renderer.drawText(t->text(), anchor, size, toRgba(t->color), textAlignOf(t->align));
    }
}

void WorldRenderer::runEmitter(tavo::platform::SceneObject object, tavo::platform::ParticleEmitter& e,
                               const tavo::platform::Affine& at, double dt) {
    EmitterState& state = m_emitterState[key(object)];
    tavo::platform::render::BurstParams p;
    p.speedMin = e.speed * 0.4f;
    p.speedMax = e.speed;
    p.direction = std::numbers::pi_v<float> * 0.5f;  // around +y
    p.spread = e.spread * tavo::platform::kDegToRad;
    p.lifeMin = e.lifetime * 0.6f;
    p.lifeMax = e.lifetime;
    p.sizeStart = e.size;
    p.sizeEnd = e.size * 0.25f;
    p.gravity = {0.0f, -e.gravity};
    p.colorStart = toRgba(e.startColor);
    p.colorEnd = toRgba(e.endColor);
    const Point origin = worldPoint(at, {0, 0});

    if (e.plays() > state.plays) {
        state.plays = e.plays();
        p.count = std::max(e.count, 0);
        if (p.count > 0) m_particles.burst(origin, p);
        state.emitting = e.rate > 0.0f ? std::max(e.duration, 0.0f) : 0.0;
        state.carry = 0.0;
        return;  // the burst is this frame's emission
    }
    if (state.emitting > 0.0 && e.playing()) {
        const double span = std::min(dt, state.emitting);
        state.emitting -= span;
        state.carry += e.rate * span;
        const int n = static_cast<int>(state.carry);
        state.carry -= n;
        if (n > 0) {
            p.count = n;
            m_particles.burst(origin, p);
        }
    } else {
        state.emitting = 0.0;
    }
}

void WorldRenderer::playSound(tavo::platform::SoundSource& source) {
    using tavo::platform::render::SoundId;
    std::optional<SoundId> id;
    if (source.clip == "chime") id = SoundId::Chime;
    if (source.clip == "fanfare") id = SoundId::Fanfare;
    if (source.clip == "tap") id = SoundId::Tap;
    if (source.clip == "knock") id = SoundId::Knock;
    if (source.clip == "music") return;  // the music is the loop's, not a sound of its own
    if (id) {
        ++m_soundsPlayed;
        if (m_audio != nullptr) m_audio->play(*id, std::clamp(source.volume, 0.0f, 1.0f), source.pitch);
        return;
    }
    if (m_unknownClips.insert(source.clip).second)
        tavo::platform::render::renderLog(tavo::platform::LogSeverity::Warning,
                                          "audio: unknown clip \"" + source.clip + "\", not played");
}

void WorldRenderer::forgetGone(const tavo::platform::World& world) {
    std::erase_if(m_emitterState, [&](const auto& entry) {
        const tavo::platform::SceneObject o{static_cast<std::uint32_t>(entry.first & 0xffffffffu),
                                            static_cast<std::uint32_t>(entry.first >> 32)};
        return !world.exists(o);
    });
}

}  // namespace ringroll::app
