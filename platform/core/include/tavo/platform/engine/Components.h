#pragma once
// Plain-data components that scene objects carry besides their behaviours: what to draw (Shape), physics
// declarations (RigidBody, Collider), interface widgets (TextWidget, Button), and effect declarations
// (ParticleEmitter, SoundSource). An object has at most one of each kind. Scene data sets them (see
// docs/scene-format.md); the renderer, the physics backend and the audio layer read them.
//
// They derive from Behaviour so that code holding only a handle and the scene's object directory can find
// them the same way as behaviours (findBehaviour<TextLabel> finds a text widget); the engine never calls
// their awake/start/update. Main thread only.
//
// `BuiltinComponents` at the end is the one list of them: the world's object slots, the scene data, its
// reader and the scene builder are all made from it. Each component names itself in `kInfo` (its class
// name for log lines, its key in scene data, how messages call it) and says in `SceneData` what scene
// data gives it. A new component is a class here with those two, an entry in the list, and its reader
// (engine/ComponentReaders.cpp).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Math.h"
#include "tavo/platform/engine/PhysicsBackend.h"
#include "tavo/platform/engine/TextLabel.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

struct TextSpec;
struct ButtonSpec;

// What a built-in component is called: its class name (log lines), its key in an object's scene data, and
// the words messages use for it ("an object with a shape").
struct ComponentInfo {
    const char* typeName;
    const char* sceneKey;
    const char* called;
};

// An axis-aligned rectangle in viewport units: x and y of its bottom-left corner, width and height; the
// viewport runs from (0, 0) at the bottom-left to (1, 1) at the top-right of the camera's view.
struct ViewRect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    bool operator==(const ViewRect&) const = default;
    bool contains(float px, float py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
};

// How a surface is filled: a colour, or a texture (by name; the renderer looks it up) tinted by the colour.
struct Material {
    Color color;
    std::string texture;  // empty: plain colour
    bool operator==(const Material&) const = default;
};

// What is drawn for an object, in its local x-y plane, through its world transform.
struct ShapeData {
    enum class Kind {
        Box,       // size: width and height, centred on the origin
        Circle,    // radius
        Ring,      // radius (outer) and innerRadius
        Polygons,  // polygons: convex outlines, counter-clockwise
    };
    Kind kind = Kind::Box;
    Vec2 size{1, 1};
    float radius = 0.5f;
    float innerRadius = 0.25f;
    int segments = 0;  // circle and ring subdivisions; 0 lets the renderer choose
    std::vector<std::vector<Vec2>> polygons;
    Material material;
    int order = 0;  // drawing order: lower first; equal orders are drawn in hierarchy order
};
class Shape : public Behaviour, public ShapeData {
  public:
    static constexpr ComponentInfo kInfo{"Shape", "shape", "a shape"};
    using SceneData = ShapeData;
};

// A collider: the geometry the physics sees for this object, in its local frame. A collider counts towards
// the body of the nearest object at or above it that has a RigidBody (not across another body). A collider
// with no body above it is a static body of its own. A trigger collider is always a zone of its own that
// follows its object's world pose; the behaviours of its object receive onTriggerEnter.
struct ColliderData {
    struct Part {
        ColliderShape shape;
        Vec3 center;  // offset in the object's frame
    };
    std::vector<Part> parts;  // never empty once set up by scene data
    bool trigger = false;
};
class Collider : public Behaviour, public ColliderData {
  public:
    static constexpr ComponentInfo kInfo{"Collider", "collider", "a collider"};
    using SceneData = ColliderData;
};

// A rigid body declaration; the engine adds it to the physics while its object is active, with the colliders
// of the object and its descendants (see Collider). At run time it gives the game the body's pose and the
// moves of a kinematic body.
struct RigidBodyData {
    BodyKind kind = BodyKind::Dynamic;  // Static, Kinematic or Dynamic (triggers are colliders)
    float mass = 1.0f;
    float friction = 0.5f;
    float restitution = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    bool planar = true;
    bool continuous = true;
    Vec3 initialVelocity;
};
class RigidBody : public Behaviour, public RigidBodyData {
  public:
    static constexpr ComponentInfo kInfo{"RigidBody", "body", "a rigid body"};
    using SceneData = RigidBodyData;

    // The body's world pose as of the latest physics step (its object's world transform).
    Quat rotation() const;
    Vec3 position() const;
    // Kinematic bodies: the pose to reach during the coming physics step; the object's transform takes it
    // just before that step. The latest call before a step wins. On other kinds: a teleport at that moment.
    void moveRotation(const Quat& rotation);
    void movePosition(const Vec3& position);
    // Dynamic bodies while in the physics (zero otherwise, and setting then changes the initial velocity).
    Vec3 velocity() const;
    void setVelocity(const Vec3& velocity);

    bool hasPendingMove() const { return m_moveRotation || m_movePosition; }

  private:
    friend class PhysicsSync;
    bool m_moveRotation = false;
    bool m_movePosition = false;
    Quat m_targetRotation;
    Vec3 m_targetPosition;
    PhysicsBackend* m_backend = nullptr;  // set while the body is in the physics
};

enum class TextAlign { Left, Center, Right };

// One line of text drawn in the interface layer, inside `rect` (viewport units), vertically centred.
struct TextWidgetData {
    ViewRect rect{0, 0, 1, 0.1f};
    float fontSize = 48.0f;  // pixels at the design resolution (720x1280 by default)
    Color color;
    TextAlign align = TextAlign::Center;
};
class TextWidget : public Behaviour, public TextWidgetData, public TextLabel {
  public:
    static constexpr ComponentInfo kInfo{"TextWidget", "text", "a text widget"};
    using SceneData = TextSpec;  // the widget's data and its first text

    void setText(std::string_view text) override {
        m_text = std::string(text);
        ++m_changes;
    }
    const std::string& text() const { return m_text; }
    // How many times the text was set (the renderer caches its texture by it).
    std::uint64_t changes() const { return m_changes; }

  private:
    std::string m_text;
    std::uint64_t m_changes = 0;
};

// A list of callbacks; invoking calls them in the order added, over a copy, so a callback may add or remove.
class ClickEvent {
  public:
    using Callback = std::function<void()>;
    int add(Callback callback) {
        m_callbacks.emplace_back(++m_nextId, std::move(callback));
        return m_nextId;
    }
    void remove(int id) {
        std::erase_if(m_callbacks, [id](const auto& entry) { return entry.first == id; });
    }
    void clear() { m_callbacks.clear(); }
    std::size_t size() const { return m_callbacks.size(); }
    void invoke() const {
        const auto copy = m_callbacks;
        for (const auto& [id, callback] : copy)
            if (callback) callback();
    }

  private:
    std::vector<std::pair<int, Callback>> m_callbacks;
    int m_nextId = 0;
};

// A button in the interface layer: a click is the primary pointer pressed and then released inside `rect`,
// on a button that is active and interactable. Where buttons overlap, the one drawn last (later in
// hierarchy order) takes the press.
struct ButtonData {
    ViewRect rect{0, 0, 0.2f, 0.1f};
    Color color{0.2f, 0.2f, 0.2f, 1.0f};
    Color pressedColor{0.35f, 0.35f, 0.35f, 1.0f};
    bool interactable = true;
};
class Button : public Behaviour, public ButtonData {
  public:
    static constexpr ComponentInfo kInfo{"Button", "button", "a button"};
    using SceneData = ButtonSpec;  // the button's data, its caption and the calls its clicks make

    SceneObject caption;  // the text widget showing the button's caption (may be this object or a child)
    ClickEvent onClick;

    bool pressed() const { return m_pressed; }
    // Clicks the button as the pointer would (tests, the autoplay bot, keyboard shortcuts).
    void click() const { onClick.invoke(); }

  private:
    friend class ButtonInput;
    bool m_pressed = false;
};

// A particle effect declaration; the renderer simulates and draws the particles. play() starts a burst of
// `count` particles (plus `rate` per second for `duration` seconds when rate > 0).
struct ParticleEmitterData {
    int count = 30;
    float lifetime = 1.0f;  // seconds
    float speed = 3.0f;     // world units per second
    float spread = 360.0f;  // degrees around +y
    float size = 0.15f;     // world units
    Color startColor;
    Color endColor{1, 1, 1, 0};
    float gravity = 0.0f;   // world units per second squared, downwards
    float rate = 0.0f;      // particles per second while playing; 0: burst only
    float duration = 0.0f;  // seconds of continuous emission
    bool playOnAwake = false;
};
class ParticleEmitter : public Behaviour, public ParticleEmitterData {
  public:
    static constexpr ComponentInfo kInfo{"ParticleEmitter", "particles", "a particle emitter"};
    using SceneData = ParticleEmitterData;

    void play() {
        ++m_plays;
        m_playing = true;
    }
    void stop() { m_playing = false; }
    bool playing() const { return m_playing; }
    // Number of play() calls so far; the renderer starts a burst whenever it grows.
    std::uint64_t plays() const { return m_plays; }

  private:
    std::uint64_t m_plays = 0;
    bool m_playing = false;
};

// A sound source declaration; the audio layer plays `clip` (a name it knows, for example "chime").
struct SoundSourceData {
    std::string clip;
    float volume = 1.0f;
    float pitch = 1.0f;  // set by code (not scene data): 1 as recorded, 2 an octave higher
    bool loop = false;
    bool playOnAwake = false;
};
class SoundSource : public Behaviour, public SoundSourceData {
  public:
    static constexpr ComponentInfo kInfo{"SoundSource", "sound", "a sound source"};
    using SceneData = SoundSourceData;

    void play() {
        ++m_plays;
        ++m_pending;
    }
    std::uint64_t plays() const { return m_plays; }
    // The plays asked for since the audio layer last took them.
    int takePending() { return std::exchange(m_pending, 0); }

  private:
    std::uint64_t m_plays = 0;
    int m_pending = 0;
};

// The built-in components, in the order a built object receives them (a collider's scene data may take
// the outline of the shape before it).
template <class... C>
struct ComponentList {
    // Calls `f` with a null C* for each component C, in order.
    template <class F>
    static void forEach(F&& f) {
        (f(static_cast<C*>(nullptr)), ...);
    }
    template <class T>
    static constexpr bool contains = (std::is_same_v<T, C> || ...);
    // T's place in the list (the size of the list when T is not in it).
    template <class T>
    static constexpr std::size_t indexOf = [] {
        std::size_t i = 0;
        (void)((std::is_same_v<T, C> ? false : (++i, true)) && ...);
        return i;
    }();
};
using BuiltinComponents =
    ComponentList<Shape, Collider, RigidBody, TextWidget, Button, ParticleEmitter, SoundSource>;

template <class T>
inline constexpr bool isBuiltinComponent = BuiltinComponents::contains<T>;

}  // namespace tavo::platform

#pragma GCC visibility pop
