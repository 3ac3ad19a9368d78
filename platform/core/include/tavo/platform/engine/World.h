#pragma once
// The World holds the scene: objects with a name, a tag, an active flag, a parent and children, a transform,
// components (Components.h) and behaviours; it answers weak handles (SceneObjectDirectory), loads scenes
// and instantiates templates from checked data (SceneSpec.h, read by SceneLibrary.h), and runs the
// behaviour calls of a frame when the Engine (Engine.h) or a test asks. It also holds what behaviours read
// during a frame: time, input, the main camera, random numbers, the scheduler of frame sequences.
//
// Its code: World.cpp (objects and queries), WorldHierarchy.cpp (parents and transforms), WorldPasses.cpp
// (behaviour calls and the frame's passes), WorldScenes.cpp (scene loads); two units of the engine core's
// own do the rest: SceneBuilder (objects from data) and ButtonInput (presses and clicks).
//
// The rules behaviours can count on:
// - Handles: index plus generation. Once an object has left the scene its handles read as gone (exists()
//   is false), even when its slot is reused.
// - destroy() marks the object and its descendants; they leave the scene at the destroy flush at the end of
//   the frame (onDestroy, their sequences cancelled, their physics removed). A marked object still exists
//   and can be read until then, but receives no further behaviour calls, does not count as active for
//   findWithTag/findAllWithTag, and is removed from the physics before the next step.
// - awake() runs when a behaviour is added to an object that is active in the hierarchy; for objects built
//   from data, once the whole scene or template has been built and its fields assigned, in hierarchy order.
//   For an inactive object it runs when the object first becomes active in the hierarchy.
// - start() runs in the start pass of the frame after creation, or of the first later frame in which the
//   object is active; update(), fixedUpdate() and onTriggerEnter() only after start().
// - Each pass works over a snapshot of the behaviours, in the order they were added: behaviours added
//   during a pass are not called in it; objects destroyed or deactivated during it are skipped from then on.
// - Objects kept across scene loads (keepAcrossLoads, which applies to the object's root) survive
//   loadScene; everything else leaves the scene before the new scene is built.
// - loadScene() is a request applied at the end of the frame; of several requests in one frame the last
//   wins and the load happens once. A scene whose data has an error is not loaded: the error is logged with
//   the file and the path of the bad field, and the current scene stays as it is.
// Everything runs on the main thread; there are no locks.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Camera.h"
#include "tavo/platform/engine/Components.h"
#include "tavo/platform/engine/Input.h"
#include "tavo/platform/engine/PhysicsBackend.h"
#include "tavo/platform/engine/Random.h"
#include "tavo/platform/engine/SceneObject.h"
#include "tavo/platform/engine/SceneValue.h"
#include "tavo/platform/engine/Scheduler.h"
#include "tavo/platform/engine/Transform.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

class ButtonInput;
class Log;
class SceneBuilder;
class SceneLibrary;
struct ObjectSpec;
struct SceneSpec;

// Frame timing as behaviours read it.
struct FrameTime {
    double deltaTime = 0.0;        // seconds of game time this frame advanced (after clamping)
    double fixedDeltaTime = 0.02;  // seconds of one physics step
    double time = 0.0;             // game time at this frame (sum of the frames' deltaTime)
    double fixedTime = 0.0;        // game time of the physics steps run so far
    std::uint64_t frameCount = 0;  // frames begun so far (1 during the first frame)
    std::uint64_t fixedStepCount = 0;
    bool inFixedStep = false;  // true during fixedUpdate and onTriggerEnter calls
};

namespace world_detail {

template <class List>
struct ComponentSlots;
template <class... C>
struct ComponentSlots<ComponentList<C...>> {
    using type = std::tuple<std::unique_ptr<C>...>;
};

struct ObjectRecord {
    std::string name;
    std::string tag = "Untagged";
    bool activeSelf = true;
    bool marked = false;  // for destroy
    bool keep = false;    // across scene loads (meaningful on roots)
    bool awoken = false;  // has been active in the hierarchy since it was built
    SceneObject parent;
    std::vector<SceneObject> children;
    Transform local;
    std::uint64_t transformVersion = 1;
    std::vector<std::unique_ptr<Behaviour>> behaviours;
    ComponentSlots<BuiltinComponents>::type components;  // one slot per built-in component, empty or not
};

template <class T>
inline constexpr bool isComponent = isBuiltinComponent<T>;

template <class T>
std::unique_ptr<T>& slot(ObjectRecord& r) {
    return std::get<BuiltinComponents::indexOf<T>>(r.components);
}
template <class T>
const std::unique_ptr<T>& slot(const ObjectRecord& r) {
    return std::get<BuiltinComponents::indexOf<T>>(r.components);
}

}  // namespace world_detail

class World : public SceneObjectDirectory {
  public:
    explicit World(Scheduler& scheduler, Log* log = nullptr);
    // Removes every object without behaviour calls (no onDestroy) and cancels their sequences.
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- Objects
    // A new, active object at the end of `parent`'s children (or of the roots), with an identity transform.
    SceneObject create(std::string_view name, SceneObject parent = {});
    void destroy(SceneObject object);
    bool exists(SceneObject object) const override;
    // Exists and is not marked for destroy.
    bool alive(SceneObject object) const;
    bool markedForDestroy(SceneObject object) const;
    std::size_t objectCount() const { return m_liveCount; }

    // Reads on a gone handle answer empty values; writes on it do nothing.
    const std::string& name(SceneObject object) const;
    void setName(SceneObject object, std::string_view name);
    const std::string& tag(SceneObject object) const;
    void setTag(SceneObject object, std::string_view tag);
    bool activeSelf(SceneObject object) const;
    bool activeInHierarchy(SceneObject object) const;
    void setActive(SceneObject object, bool active);
    // Marks the object's root to survive scene loads.
    void keepAcrossLoads(SceneObject object);
    bool keptAcrossLoads(SceneObject object) const;

    // ---- Hierarchy
    SceneObject parent(SceneObject object) const;
    const std::vector<SceneObject>& children(SceneObject object) const;
    const std::vector<SceneObject>& roots() const { return m_roots; }
    SceneObject root(SceneObject object) const;
    // Moves the object under `parent` (null: to the roots), at the end of its children. With keepWorldPose
    // the object stays where it is in the world. Refused (false) when parent is the object or below it.
    bool setParent(SceneObject object, SceneObject parent, bool keepWorldPose = true);
    // Names from the root, separated by '/'.
    std::string path(SceneObject object) const;

    // ---- Transform (local: relative to the parent)
    const Transform& localTransform(SceneObject object) const;
    void setLocalTransform(SceneObject object, const Transform& transform);
    void setLocalPosition(SceneObject object, const Vec3& position);
    void setLocalRotation(SceneObject object, const Quat& rotation);
    void setLocalEulerAngles(SceneObject object, const Vec3& degrees);
    Vec3 localEulerAngles(SceneObject object) const;
    void setLocalScale(SceneObject object, const Vec3& scale);
    // Turns the object by Euler angles (degrees) about its own axes.
    void rotate(SceneObject object, const Vec3& degrees);
    Affine localToWorld(SceneObject object) const;
    Vec3 worldPosition(SceneObject object) const;
    Quat worldRotation(SceneObject object) const;
    Pose worldPose(SceneObject object) const;
    void setWorldPosition(SceneObject object, const Vec3& position);
    void setWorldRotation(SceneObject object, const Quat& rotation);
    void setWorldPose(SceneObject object, const Pose& pose);
    // Grows whenever the object's own transform is set.
    std::uint64_t transformVersion(SceneObject object) const;

    // ---- Behaviours and components
    // Adds a behaviour; awake() runs at once when the object is active in the hierarchy.
    template <class T, class... Args>
    T* addBehaviour(SceneObject object, Args&&... args) {
        auto b = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = b.get();
        static const std::string typeName = shortTypeName(typeid(T).name());
        return addBehaviour(object, std::move(b), typeName.c_str()) ? raw : nullptr;
    }
    // The class name without namespaces, from a mangled type name (for log lines).
    static std::string shortTypeName(const char* mangled);
    // Takes the behaviour over; null (the behaviour dropped) when the object is gone.
    Behaviour* addBehaviour(SceneObject object, std::unique_ptr<Behaviour> behaviour, const char* typeName);
    // The component of that kind (made when missing); null when the object is gone.
    template <class T>
    requires world_detail::isComponent<T> T* add(SceneObject object) {
        world_detail::ObjectRecord* r = record(object);
        if (!r) return nullptr;
        auto& s = world_detail::slot<T>(*r);
        if (!s) {
            s = std::make_unique<T>();
            attach(*s, object, T::kInfo.typeName);
            if constexpr (std::is_same_v<T, RigidBody> || std::is_same_v<T, Collider>) ++m_structureVersion;
        }
        return s.get();
    }
    // The component of that kind, or the first behaviour (then component) that is a T; null when none.
    template <class T>
    T* get(SceneObject object) const {
        const world_detail::ObjectRecord* r = record(object);
        if (!r) return nullptr;
        if constexpr (world_detail::isComponent<T>) {
            return world_detail::slot<T>(const_cast<world_detail::ObjectRecord&>(*r)).get();
        } else {
            T* found = nullptr;
            forEachBehaviour(object, [&](Behaviour& b) {
                found = dynamic_cast<T*>(&b);
                return found != nullptr;
            });
            return found;
        }
    }
    // get<T> on the object, then on its descendants depth-first; inactive ones only when asked.
    template <class T>
    T* getInChildren(SceneObject object, bool includeInactive = false) const {
        if (!exists(object) || (!includeInactive && !activeSelf(object))) return nullptr;
        if (T* t = get<T>(object)) return t;
        for (SceneObject c : children(object))
            if (T* t = getInChildren<T>(c, includeInactive)) return t;
        return nullptr;
    }
    // Behaviours in the order added, then the components.
    void forEachBehaviour(SceneObject object, const std::function<bool(Behaviour&)>& visit) const override;

    // ---- Queries
    // The first object, in hierarchy order, active in the hierarchy, not marked for destroy, with the tag.
    SceneObject findWithTag(std::string_view tag) const;
    std::vector<SceneObject> findAllWithTag(std::string_view tag) const;
    // By path of names from a root ("Canvas/Panel/Title"), active or not; the first match in hierarchy
    // order; null when none. Objects marked for destroy are not found.
    SceneObject find(std::string_view path) const;
    // The same, from below `object` ("Panel/Title").
    SceneObject findChild(SceneObject object, std::string_view path) const;

    // Visits the objects active in the hierarchy, parents before children, in hierarchy order, with their
    // world matrices (for drawing).
    void forEachActive(const std::function<void(SceneObject, const Affine&)>& visit) const;

    // ---- Scenes and templates (need a SceneLibrary)
    void setLibrary(SceneLibrary* library) { m_library = library; }
    SceneLibrary* library() const { return m_library; }
    void loadScene(std::string_view name);
    // Loads at once (outside behaviour calls: inside one it becomes a request). False when not loaded.
    bool loadSceneNow(std::string_view name);
    const std::string& sceneName() const { return m_sceneName; }
    bool hasPendingLoad() const { return m_pendingLoad; }
    // Scenes loaded so far (each successful load adds one): drawing layers clear what they keep of the
    // previous scene (particles in flight) when it changes.
    std::uint64_t sceneLoads() const { return m_sceneLoads; }
    const std::string& pendingScene() const { return m_pendingScene; }
    // Builds the template below `parent` (null: as a root); awake runs for its behaviours before this
    // returns. Null (with an error line) when the template is empty or cannot be read.
    SceneObject instantiate(const Template& tmpl, SceneObject parent = {});
    SceneObject instantiate(std::string_view templateName, SceneObject parent = {});

    // ---- What a frame gives behaviours
    const FrameTime& time() const { return m_time; }
    FrameTime& mutableTime() { return m_time; }
    const InputState& input() const { return m_input; }
    InputState& mutableInput() { return m_input; }
    Camera& camera() { return m_camera; }
    const Camera& camera() const { return m_camera; }
    Random& random() { return m_random; }
    Scheduler& scheduler() { return m_scheduler; }
    Log* log() const { return m_log; }
    // Starts a frame sequence owned by `owner`: cancelled when the owner leaves the scene.
    SequenceId run(SceneObject owner, FrameSequence sequence);

    // ---- The frame's passes (the Engine calls them in its order; tests may call them directly)
    void callStart();
    void callFixedUpdate();
    void dispatchTriggerEnters(const std::vector<TriggerEnter>& enters);
    // Button presses and clicks from the current input state.
    void processButtons();
    void callUpdate();
    // Objects marked for destroy leave the scene.
    void flushDestroyed();
    // Applies a requested scene load, if any; false when none was pending or it failed.
    bool applyPendingLoad();

    // Grows whenever objects appear, leave, change activity or parent, or gain physics components.
    std::uint64_t structureVersion() const { return m_structureVersion; }

    // Builds a checked scene next to the objects already there (loadSceneNow first removes those not kept).
    void buildScene(const SceneSpec& scene);
    // Set by the Engine while a frame's passes run: loadSceneNow then turns into a request.
    void setInFrame(bool inFrame) { m_inFrame = inFrame; }

  private:
    friend class ButtonInput;   // its clicks run as behaviour calls
    friend class SceneBuilder;  // fills the records of the objects it builds
    struct Slot {
        std::uint32_t generation = 1;
        std::unique_ptr<world_detail::ObjectRecord> record;
    };
    struct CallEntry {
        SceneObject object;
        Behaviour* behaviour;
    };
    enum class Call { Awake, Start, Update, FixedUpdate, TriggerEnter, Destroy };

    world_detail::ObjectRecord* record(SceneObject object);
    const world_detail::ObjectRecord* record(SceneObject object) const;
    void attach(Behaviour& b, SceneObject object, const char* typeName);
    std::vector<SceneObject>& siblingsOf(const world_detail::ObjectRecord& r);
    void detachFromParent(SceneObject object, world_detail::ObjectRecord& r);
    bool callable(const CallEntry& e) const;
    bool invoke(Behaviour& b, Call call, SceneObject other = {});
    // Runs `call` as behaviours' calls run (a scene load asked for waits); an exception becomes the error
    // line "<what> failed: <reason>".
    void runAsBehaviourCall(const std::function<void()>& call, const std::string& what);
    void awakeSubtree(SceneObject object);
    void awakeObject(SceneObject object);
    void markSubtree(SceneObject object);
    void removeObject(SceneObject object);
    void compactCallLists();
    SceneObject findIn(const std::vector<SceneObject>& level, std::string_view path) const;
    void runAwake(const std::vector<SceneObject>& order);
    bool loadNow(const std::string& name);
    void logError(const std::string& line) const;
    void forEachActiveFrom(SceneObject object, const Affine& parentWorld,
                           const std::function<void(SceneObject, const Affine&)>& visit) const;

    Scheduler& m_scheduler;
    Log* m_log;
    SceneLibrary* m_library = nullptr;
    std::vector<Slot> m_slots;
    std::vector<std::uint32_t> m_free;
    std::vector<SceneObject> m_roots;
    std::size_t m_liveCount = 0;
    std::vector<CallEntry> m_behaviours;    // every attached behaviour, in the order added
    std::vector<CallEntry> m_pendingStart;  // awoken, not yet started
    std::vector<SceneObject> m_marked;      // marked for destroy, in the order marked
    std::uint64_t m_structureVersion = 1;
    int m_callDepth = 0;     // > 0 while behaviour calls run
    int m_buildDepth = 0;    // > 0 while objects are built from data (awake waits)
    bool m_inFrame = false;  // the Engine is inside a frame's passes
    std::unique_ptr<ButtonInput> m_buttons;

    std::string m_sceneName;
    std::string m_pendingScene;
    bool m_pendingLoad = false;
    std::uint64_t m_sceneLoads = 0;

    FrameTime m_time;
    InputState m_input;
    Camera m_camera;
    Random m_random;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
