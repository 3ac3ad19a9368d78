#include "Autoplay.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "DragRotation.h"
#include "GameManager.h"
#include "tavo/platform/engine/World.h"

namespace game {

using tavo::platform::InputEvent;
using tavo::platform::SceneObject;
using tavo::platform::Vec2;
using tavo::platform::World;

namespace {

float turnDegrees(const tavo::platform::Quat& q) {
    return 2.0f * std::atan2(q.z, q.w) * tavo::platform::kRadToDeg;
}

Vec2 at(const tavo::platform::Vec3& v) {
    return {v.x, v.y};
}

void gatherWalls(const World& world, SceneObject object, const tavo::platform::Affine& toBody, bool root,
                 std::vector<Polygon>& out) {
    if (!world.alive(object) || !world.activeSelf(object)) return;
    if (!root && world.get<tavo::platform::RigidBody>(object)) return;  // a body of its own (a ring)
    if (const tavo::platform::Collider* c = world.get<tavo::platform::Collider>(object); c && !c->trigger) {
        const tavo::platform::Affine m = toBody * world.localToWorld(object);
        for (const tavo::platform::ColliderData::Part& part : c->parts) {
            const tavo::platform::ColliderShape& s = part.shape;
            Polygon poly;
            auto add = [&](float x, float y) {
                poly.push_back(m.apply(tavo::platform::Vec2{x + part.center.x, y + part.center.y}));
            };
            switch (s.kind) {
                case tavo::platform::ColliderShape::Kind::Prism:
                    for (const Vec2& p : s.points) add(p.x, p.y);
                    break;
                case tavo::platform::ColliderShape::Kind::Box:
                    add(-s.halfExtents.x, -s.halfExtents.y);
                    add(s.halfExtents.x, -s.halfExtents.y);
                    add(s.halfExtents.x, s.halfExtents.y);
                    add(-s.halfExtents.x, s.halfExtents.y);
                    break;
                case tavo::platform::ColliderShape::Kind::Sphere:
                case tavo::platform::ColliderShape::Kind::Cylinder:
                    for (int i = 0; i < 16; ++i) {
                        const float a = static_cast<float>(i) * (2.0f * 3.14159265f / 16.0f);
                        add(s.radius * std::cos(a), s.radius * std::sin(a));
                    }
                    break;
            }
            out.push_back(std::move(poly));
        }
    }
    for (SceneObject child : world.children(object)) gatherWalls(world, child, toBody, false, out);
}

float ringRadius(const World& world, SceneObject ring) {
    const tavo::platform::Collider* c = world.get<tavo::platform::Collider>(ring);
    if (!c || c->parts.empty()) return 0.2f;
    const tavo::platform::ColliderShape& s = c->parts.front().shape;
    const tavo::platform::Vec3 scale = world.localTransform(ring).scale;
    switch (s.kind) {
        case tavo::platform::ColliderShape::Kind::Sphere:
        case tavo::platform::ColliderShape::Kind::Cylinder:
            return s.radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
        case tavo::platform::ColliderShape::Kind::Box:
            return std::min(s.halfExtents.x * std::fabs(scale.x), s.halfExtents.y * std::fabs(scale.y));
        case tavo::platform::ColliderShape::Kind::Prism:
            break;
    }
    return 0.2f;
}

SceneObject findCollector(const World& world) {
    SceneObject found;
    world.forEachActive([&](SceneObject o, const tavo::platform::Affine&) {
        if (found.isNull() && world.get<Collector>(o)) found = o;
    });
    return found;
}

}  // namespace

Autoplay::Autoplay(EventSink sink, AutoplayOptions options)
    : m_sink(std::move(sink)), m_options(std::move(options)) {}

void Autoplay::send(InputEvent::Type type, float x, float y) {
    m_x = x;
    m_y = y;
    if (m_sink) m_sink(InputEvent{type, x, y, tavo::platform::Key::Escape});
}

void Autoplay::releaseIfHeld() {
    if (m_held || m_clickDown) send(InputEvent::Type::PointerUp, m_x, m_y);
    m_held = false;
    m_clickDown = false;
}

bool Autoplay::clickButton(World& world, const std::string& path, std::uint64_t& counter) {
    const SceneObject object = world.find(path);
    const tavo::platform::Button* button = world.get<tavo::platform::Button>(object);
    if (!button || !world.activeInHierarchy(object)) return false;
    const tavo::platform::ViewRect& r = button->rect;
    const tavo::platform::Vec3 centre =
        world.camera().viewportToScreen(tavo::platform::Vec3{r.x + r.w * 0.5f, r.y + r.h * 0.5f, 0});
    const double now = world.time().time;
    if (m_clickDown) {
        send(InputEvent::Type::PointerUp, centre.x, centre.y);
        m_clickDown = false;
        m_lastClick = now;
        ++counter;
        return true;
    }
    if (now - m_phaseSince >= m_options.clickDelay && now - m_lastClick >= m_options.retryAfter) {
        send(InputEvent::Type::PointerDown, centre.x, centre.y);
        m_clickDown = true;
        return true;
    }
    return false;
}

void Autoplay::tick(World& world) {
    const double now = world.time().time;
    Phase phase = Phase::Idle;
    const SceneObject level = world.findWithTag(GameManager::LEVEL_TAG);
    const SceneObject playButton = world.find(m_options.playButton);
    const SceneObject continueButton = world.find(m_options.continueButton);
    if (!playButton.isNull() && world.activeInHierarchy(playButton))
        phase = Phase::Menu;
    else if (!continueButton.isNull() && world.activeInHierarchy(continueButton))
        phase = Phase::Complete;
    else if (!level.isNull())
        phase = Phase::Playing;

    if (phase != m_phase) {
        if (!m_clickDown) releaseIfHeld();
        if (phase == Phase::Complete) ++m_levelsCompleted;
        m_phase = phase;
        m_phaseSince = now;
        m_lastClick = -1e9;
    }

    switch (m_phase) {
        case Phase::Menu:
            clickButton(world, m_options.playButton, m_playClicks);
            break;
        case Phase::Complete:
            if (m_held) releaseIfHeld();
            clickButton(world, m_options.continueButton, m_continueClicks);
            break;
        case Phase::Playing:
            if (m_clickDown) {  // a click still on its way up
                releaseIfHeld();
                break;
            }
            drag(world, level);
            break;
        case Phase::Idle:
            if (m_clickDown) releaseIfHeld();
            break;
    }
}

bool LevelReader::read(World& world, LevelState& state, bool* changed) {
    const SceneObject level = world.findWithTag(GameManager::LEVEL_TAG);
    const DragRotation* rotation = world.get<DragRotation>(level);
    if (level.isNull() || !rotation || !rotation->started()) return false;
    const std::vector<SceneObject> rings = world.findAllWithTag(GameManager::RING_TAG);
    if (changed) *changed = level != m_level;
    if (level != m_level) {
        m_level = level;
        auto walls = std::make_shared<std::vector<Polygon>>();
        gatherWalls(world, level, world.localToWorld(level).inverse(), true, *walls);
        m_walls = std::move(walls);
        m_ringRadius = 0.2f;
        for (SceneObject ring : rings)
            if (world.get<tavo::platform::RigidBody>(ring)) {
                m_ringRadius = ringRadius(world, ring);
                break;
            }
    }
    state = LevelState{};
    state.time = world.time().time;
    state.bodyAngle = turnDegrees(world.worldRotation(level));
    state.bodyCenter = at(world.worldPosition(level));
    state.walls = m_walls;
    state.ringRadius = m_ringRadius;
    for (SceneObject ring : rings)
        if (world.get<tavo::platform::RigidBody>(ring) && !world.markedForDestroy(ring))
            state.rings.push_back(at(world.worldPosition(ring)));
    state.collector = at(world.worldPosition(findCollector(world)));
    state.degreesPerRadian = rotation->angleFactor() * rotation->m_EulerAngleVelocity.z;
    return true;
}

void Autoplay::drag(World& world, SceneObject) {
    LevelState state;
    bool changed = false;
    if (!m_reader.read(world, state, &changed)) return;
    if (changed) m_memory = SolverMemory{};

    const SolverStep step = solveLevel(state, m_memory, m_options.solver);
    m_memory = step.memory;
    m_lastMove = step.move;
    if (!step.move.hold) {
        releaseIfHeld();
        return;
    }

    const tavo::platform::Camera& camera = world.camera();
    const tavo::platform::PixelRect content = camera.contentRect();
    const float cx = content.x + content.w * 0.5f;
    const float cy = content.y + content.h * 0.5f;
    const float half = std::min(content.w, content.h) * m_options.dragArea * 0.5f;
    const float pixels = m_options.strokeStep * camera.designScale();
    const Vec2 d = step.move.direction;
    auto inside = [&](float x, float y) { return std::fabs(x - cx) <= half && std::fabs(y - cy) <= half; };

    const float nx = m_x + d.x * pixels;
    const float ny = m_y + d.y * pixels;
    if (m_held && inside(nx, ny)) {
        send(InputEvent::Type::PointerMove, nx, ny);
        return;
    }
    // A new stroke from the far side of the drag area, crossing its centre.
    if (m_held) send(InputEvent::Type::PointerUp, m_x, m_y);
    send(InputEvent::Type::PointerDown, cx - d.x * half * 0.95f, cy - d.y * half * 0.95f);
    m_held = true;
}

AutoplayInput::AutoplayInput(World& world, AutoplayOptions options)
    : m_world(world), m_bot([this](const InputEvent& e) { m_queue.push(e); }, std::move(options)) {}

void AutoplayInput::pump(tavo::platform::InputState& state) {
    m_bot.tick(m_world);
    m_queue.pump(state);
}

}  // namespace game
