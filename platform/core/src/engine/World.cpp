#include "tavo/platform/engine/World.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "tavo/platform/Log.h"
#include "tavo/platform/engine/BehaviourRegistry.h"
#include "tavo/platform/engine/SceneLibrary.h"
#include "tavo/platform/engine/SceneSpec.h"

namespace platform {

using world_detail::ObjectRecord;

namespace {
const std::string kEmpty;
const std::vector<SceneObject> kNoChildren;
const Transform kIdentity;
}  // namespace

// ---- Behaviour helpers that need the world

World& Behaviour::world() const {
    if (!m_world) {
        std::fputs("Behaviour::world() called before the behaviour was attached to an object\n", stderr);
        std::abort();
    }
    return *m_world;
}

SequenceId Behaviour::run(FrameSequence sequence) {
    if (!m_world) return 0;
    return m_world->run(m_object, std::move(sequence));
}

// ---- Construction

World::World(Scheduler& scheduler, Log* log) : m_scheduler(scheduler), m_log(log) {}

World::~World() {
    // Sequences first, while the objects they may touch still exist.
    for (std::uint32_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].record) m_scheduler.cancelOwner(sequenceOwner({i, m_slots[i].generation}));
    m_behaviours.clear();
    m_pendingStart.clear();
    m_slots.clear();
}

void World::logError(const std::string& line) const {
    if (m_log) m_log->write(LogSeverity::Error, line);
}

ObjectRecord* World::record(SceneObject object) {
    if (object.generation == 0 || object.index >= m_slots.size()) return nullptr;
    Slot& s = m_slots[object.index];
    return s.generation == object.generation ? s.record.get() : nullptr;
}

const ObjectRecord* World::record(SceneObject object) const {
    if (object.generation == 0 || object.index >= m_slots.size()) return nullptr;
    const Slot& s = m_slots[object.index];
    return s.generation == object.generation ? s.record.get() : nullptr;
}

// ---- Objects

SceneObject World::create(std::string_view name, SceneObject parent) {
    ObjectRecord* parentRecord = nullptr;
    if (!parent.isNull()) {
        parentRecord = record(parent);
        if (!parentRecord) return {};
    }
    std::uint32_t index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        index = static_cast<std::uint32_t>(m_slots.size());
        m_slots.emplace_back();
    }
    Slot& s = m_slots[index];
    s.record = std::make_unique<ObjectRecord>();
    s.record->name = std::string(name);
    const SceneObject handle{index, s.generation};
    s.record->parent = parentRecord ? parent : SceneObject{};
    if (parentRecord) {
        parentRecord->children.push_back(handle);
        if (parentRecord->marked) s.record->marked = true;
    } else {
        m_roots.push_back(handle);
    }
    ++m_liveCount;
    ++m_structureVersion;
    return handle;
}

void World::markSubtree(SceneObject object) {
    ObjectRecord* r = record(object);
    if (!r) return;
    r->marked = true;
    for (SceneObject c : r->children) markSubtree(c);
}

void World::destroy(SceneObject object) {
    ObjectRecord* r = record(object);
    if (!r || r->marked) return;
    markSubtree(object);
    m_marked.push_back(object);
    ++m_structureVersion;
}

bool World::exists(SceneObject object) const {
    return record(object) != nullptr;
}

bool World::alive(SceneObject object) const {
    const ObjectRecord* r = record(object);
    return r && !r->marked;
}

bool World::markedForDestroy(SceneObject object) const {
    const ObjectRecord* r = record(object);
    return r && r->marked;
}

const std::string& World::name(SceneObject object) const {
    const ObjectRecord* r = record(object);
    return r ? r->name : kEmpty;
}

void World::setName(SceneObject object, std::string_view name) {
    if (ObjectRecord* r = record(object)) r->name = std::string(name);
}

const std::string& World::tag(SceneObject object) const {
    const ObjectRecord* r = record(object);
    return r ? r->tag : kEmpty;
}

void World::setTag(SceneObject object, std::string_view tag) {
    if (ObjectRecord* r = record(object)) r->tag = std::string(tag);
}

bool World::activeSelf(SceneObject object) const {
    const ObjectRecord* r = record(object);
    return r && r->activeSelf;
}

bool World::activeInHierarchy(SceneObject object) const {
    const ObjectRecord* r = record(object);
    while (r) {
        if (!r->activeSelf) return false;
        if (r->parent.isNull()) return true;
        r = record(r->parent);
    }
    return false;
}

void World::setActive(SceneObject object, bool active) {
    ObjectRecord* r = record(object);
    if (!r || r->activeSelf == active) return;
    r->activeSelf = active;
    ++m_structureVersion;
    if (active && m_buildDepth == 0 && activeInHierarchy(object)) awakeSubtree(object);
}

void World::keepAcrossLoads(SceneObject object) {
    if (ObjectRecord* r = record(root(object))) r->keep = true;
}

bool World::keptAcrossLoads(SceneObject object) const {
    const ObjectRecord* r = record(root(object));
    return r && r->keep;
}

// ---- Hierarchy

SceneObject World::parent(SceneObject object) const {
    const ObjectRecord* r = record(object);
    return r ? r->parent : SceneObject{};
}

const std::vector<SceneObject>& World::children(SceneObject object) const {
    const ObjectRecord* r = record(object);
    return r ? r->children : kNoChildren;
}

SceneObject World::root(SceneObject object) const {
    const ObjectRecord* r = record(object);
    if (!r) return {};
    SceneObject at = object;
    while (!r->parent.isNull()) {
        at = r->parent;
        r = record(at);
        if (!r) return {};
    }
    return at;
}

std::vector<SceneObject>& World::siblingsOf(const ObjectRecord& r) {
    if (ObjectRecord* p = record(r.parent)) return p->children;
    return m_roots;
}

void World::detachFromParent(SceneObject object, ObjectRecord& r) {
    std::vector<SceneObject>& list = siblingsOf(r);
    std::erase(list, object);
    r.parent = {};
}

bool World::setParent(SceneObject object, SceneObject newParent, bool keepWorldPose) {
    ObjectRecord* r = record(object);
    if (!r) return false;
    if (!newParent.isNull()) {
        if (!record(newParent)) return false;
        for (SceneObject at = newParent; !at.isNull(); at = parent(at))
            if (at == object) return false;  // would make a loop
    }
    const Pose world = worldPose(object);
    detachFromParent(object, *r);
    r->parent = newParent;
    if (ObjectRecord* p = record(newParent)) {
        p->children.push_back(object);
        if (p->marked && !r->marked) {
            markSubtree(object);
            m_marked.push_back(object);
        }
    } else {
        m_roots.push_back(object);
    }
    if (keepWorldPose) setWorldPose(object, world);
    ++m_structureVersion;
    return true;
}

std::string World::path(SceneObject object) const {
    std::string p;
    for (SceneObject at = object; const ObjectRecord* r = record(at); at = r->parent) {
        p = p.empty() ? r->name : r->name + "/" + p;
        if (r->parent.isNull()) break;
    }
    return p;
}

// ---- Transform

const Transform& World::localTransform(SceneObject object) const {
    const ObjectRecord* r = record(object);
    return r ? r->local : kIdentity;
}

void World::setLocalTransform(SceneObject object, const Transform& transform) {
    if (ObjectRecord* r = record(object)) {
        r->local = transform;
        ++r->transformVersion;
    }
}

void World::setLocalPosition(SceneObject object, const Vec3& position) {
    if (ObjectRecord* r = record(object)) {
        r->local.position = position;
        ++r->transformVersion;
    }
}

void World::setLocalRotation(SceneObject object, const Quat& rotation) {
    if (ObjectRecord* r = record(object)) {
        r->local.rotation = rotation.normalized();
        ++r->transformVersion;
    }
}

void World::setLocalEulerAngles(SceneObject object, const Vec3& degrees) {
    setLocalRotation(object, Quat::euler(degrees));
}

Vec3 World::localEulerAngles(SceneObject object) const {
    return localTransform(object).rotation.eulerAngles();
}

void World::setLocalScale(SceneObject object, const Vec3& scale) {
    if (ObjectRecord* r = record(object)) {
        r->local.scale = scale;
        ++r->transformVersion;
    }
}

void World::rotate(SceneObject object, const Vec3& degrees) {
    if (ObjectRecord* r = record(object)) {
        r->local.rotation = (r->local.rotation * Quat::euler(degrees)).normalized();
        ++r->transformVersion;
    }
}

Affine World::localToWorld(SceneObject object) const {
    const ObjectRecord* r = record(object);
    if (!r) return {};
    Affine a = Affine::fromTransform(r->local);
    while (const ObjectRecord* p = record(r->parent)) {
        a = Affine::fromTransform(p->local) * a;
        r = p;
    }
    return a;
}

Vec3 World::worldPosition(SceneObject object) const {
    return localToWorld(object).t;
}

Quat World::worldRotation(SceneObject object) const {
    const ObjectRecord* r = record(object);
    if (!r) return {};
    Quat q = r->local.rotation;
    while (const ObjectRecord* p = record(r->parent)) {
        q = p->local.rotation * q;
        r = p;
    }
    return q;
}

Pose World::worldPose(SceneObject object) const {
    return {worldPosition(object), worldRotation(object)};
}

void World::setWorldPosition(SceneObject object, const Vec3& position) {
    ObjectRecord* r = record(object);
    if (!r) return;
    const Affine parentWorld = localToWorld(r->parent);
    r->local.position = r->parent.isNull() ? position : parentWorld.inverse().apply(position);
    ++r->transformVersion;
}

void World::setWorldRotation(SceneObject object, const Quat& rotation) {
    ObjectRecord* r = record(object);
    if (!r) return;
    const Quat parentRotation = r->parent.isNull() ? Quat{} : worldRotation(r->parent);
    r->local.rotation = (parentRotation.inverse() * rotation).normalized();
    ++r->transformVersion;
}

void World::setWorldPose(SceneObject object, const Pose& pose) {
    setWorldPosition(object, pose.position);
    setWorldRotation(object, pose.rotation);
}

std::uint64_t World::transformVersion(SceneObject object) const {
    const ObjectRecord* r = record(object);
    return r ? r->transformVersion : 0;
}

// ---- Behaviours

std::string World::shortTypeName(const char* mangled) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    const auto template_ = name.find('<');
    const auto cut = name.rfind("::", template_);
    if (cut != std::string::npos) name = name.substr(cut + 2);
    return name;
}

void World::attach(Behaviour& b, SceneObject object, const char* typeName) {
    b.m_object = object;
    b.m_world = this;
    if (typeName) b.m_typeName = typeName;
}

Behaviour* World::addBehaviour(SceneObject object, std::unique_ptr<Behaviour> behaviour,
                               const char* typeName) {
    ObjectRecord* r = record(object);
    if (!r || !behaviour) return nullptr;
    Behaviour* raw = behaviour.get();
    attach(*raw, object, typeName ? typeName : raw->m_typeName);
    r->behaviours.push_back(std::move(behaviour));
    m_behaviours.push_back({object, raw});
    if (m_buildDepth == 0 && !r->marked && activeInHierarchy(object)) {
        r->awoken = true;
        raw->m_awoken = true;
        m_pendingStart.push_back({object, raw});
        invoke(*raw, Call::Awake);
    }
    return raw;
}

void World::forEachBehaviour(SceneObject object, const std::function<bool(Behaviour&)>& visit) const {
    const ObjectRecord* r = record(object);
    if (!r) return;
    // Index loop: a visit may add behaviours to the object.
    for (std::size_t i = 0; i < r->behaviours.size(); ++i)
        if (visit(*r->behaviours[i])) return;
    Behaviour* components[] = {r->shape.get(),  r->collider.get(),  r->body.get(), r->text.get(),
                               r->button.get(), r->particles.get(), r->sound.get()};
    for (Behaviour* c : components)
        if (c && visit(*c)) return;
}

bool World::invoke(Behaviour& b, Call call, SceneObject other) {
    static const char* const names[] = {"awake",       "start",          "update",
                                        "fixedUpdate", "onTriggerEnter", "onDestroy"};
    ++m_callDepth;
    bool ok = true;
    try {
        switch (call) {
            case Call::Awake:
                b.awake();
                break;
            case Call::Start:
                b.start();
                break;
            case Call::Update:
                b.update();
                break;
            case Call::FixedUpdate:
                b.fixedUpdate();
                break;
            case Call::TriggerEnter:
                b.onTriggerEnter(other);
                break;
            case Call::Destroy:
                b.onDestroy();
                break;
        }
    } catch (const std::exception& e) {
        ok = false;
        logError(std::string(b.typeName()) + " on \"" + path(b.sceneObject()) +
                 "\": " + names[static_cast<int>(call)] + " failed: " + e.what());
    } catch (...) {
        ok = false;
        logError(std::string(b.typeName()) + " on \"" + path(b.sceneObject()) +
                 "\": " + names[static_cast<int>(call)] + " failed");
    }
    --m_callDepth;
    return ok;
}

void World::awakeObject(SceneObject object) {
    ObjectRecord* r = record(object);
    if (!r || r->marked) return;
    const bool first = !r->awoken;
    r->awoken = true;
    if (first) {
        if (r->particles && r->particles->playOnAwake) r->particles->play();
        if (r->sound && r->sound->playOnAwake) r->sound->play();
    }
    for (std::size_t i = 0; i < r->behaviours.size(); ++i) {
        r = record(object);
        if (!r || r->marked) return;
        Behaviour* b = r->behaviours[i].get();
        if (b->m_awoken) continue;
        b->m_awoken = true;
        m_pendingStart.push_back({object, b});
        invoke(*b, Call::Awake);
    }
}

void World::awakeSubtree(SceneObject object) {
    const ObjectRecord* r = record(object);
    if (!r || !r->activeSelf || r->marked) return;
    awakeObject(object);
    // Children by handle over a copy: awake calls may change the hierarchy.
    const std::vector<SceneObject> kids = children(object);
    for (SceneObject c : kids) awakeSubtree(c);
}

void World::runAwake(const std::vector<SceneObject>& order) {
    for (SceneObject object : order)
        if (activeInHierarchy(object)) awakeObject(object);
}

bool World::callable(const CallEntry& e) const {
    const ObjectRecord* r = record(e.object);
    return r && !r->marked && e.behaviour->m_started && activeInHierarchy(e.object);
}

// ---- Queries

SceneObject World::findWithTag(std::string_view tag) const {
    SceneObject found;
    forEachActive([&](SceneObject o, const Affine&) {
        if (found.isNull() && record(o)->tag == tag) found = o;
    });
    return found;
}

std::vector<SceneObject> World::findAllWithTag(std::string_view tag) const {
    std::vector<SceneObject> found;
    forEachActive([&](SceneObject o, const Affine&) {
        if (record(o)->tag == tag) found.push_back(o);
    });
    return found;
}

SceneObject World::findIn(const std::vector<SceneObject>& level, std::string_view path) const {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (SceneObject o : level) {
        const ObjectRecord* r = record(o);
        if (!r || r->marked || r->name != head) continue;
        if (slash == std::string_view::npos) return o;
        const SceneObject deeper = findIn(r->children, path.substr(slash + 1));
        if (!deeper.isNull()) return deeper;
    }
    return {};
}

SceneObject World::find(std::string_view path) const {
    if (path.empty()) return {};
    return findIn(m_roots, path);
}

SceneObject World::findChild(SceneObject object, std::string_view path) const {
    if (path.empty() || !alive(object)) return {};
    return findIn(children(object), path);
}

void World::forEachActiveFrom(SceneObject object, const Affine& parentWorld,
                              const std::function<void(SceneObject, const Affine&)>& visit) const {
    const ObjectRecord* r = record(object);
    if (!r || !r->activeSelf || r->marked) return;
    const Affine world = parentWorld * Affine::fromTransform(r->local);
    visit(object, world);
    r = record(object);  // the visit may not remove objects, but stay safe if it did
    if (!r) return;
    for (std::size_t i = 0; i < r->children.size(); ++i) forEachActiveFrom(r->children[i], world, visit);
}

void World::forEachActive(const std::function<void(SceneObject, const Affine&)>& visit) const {
    const Affine identity;
    for (std::size_t i = 0; i < m_roots.size(); ++i) forEachActiveFrom(m_roots[i], identity, visit);
}

// ---- Frame passes

SequenceId World::run(SceneObject owner, FrameSequence sequence) {
    if (!alive(owner)) return 0;
    return m_scheduler.start(std::move(sequence), sequenceOwner(owner));
}

void World::callStart() {
    std::vector<CallEntry> due = std::exchange(m_pendingStart, {});
    for (const CallEntry& e : due) {
        const ObjectRecord* r = record(e.object);
        if (!r || r->marked) continue;
        if (!activeInHierarchy(e.object)) {
            m_pendingStart.push_back(e);  // starts in a frame in which it is active
            continue;
        }
        e.behaviour->m_started = true;
        invoke(*e.behaviour, Call::Start);
    }
}

void World::callFixedUpdate() {
    const std::vector<CallEntry> snapshot = m_behaviours;
    for (const CallEntry& e : snapshot)
        if (callable(e)) invoke(*e.behaviour, Call::FixedUpdate);
}

void World::callUpdate() {
    const std::vector<CallEntry> snapshot = m_behaviours;
    for (const CallEntry& e : snapshot)
        if (callable(e)) invoke(*e.behaviour, Call::Update);
}

void World::dispatchTriggerEnters(const std::vector<TriggerEnter>& enters) {
    for (const TriggerEnter& enter : enters) {
        // Both must still be in play when the pair's turn comes: a ring taken by one trigger is not
        // reported to another.
        if (!alive(enter.trigger) || !alive(enter.other) || !activeInHierarchy(enter.trigger)) continue;
        std::vector<Behaviour*> receivers;
        for (const auto& b : record(enter.trigger)->behaviours) receivers.push_back(b.get());
        for (Behaviour* b : receivers) {
            if (!alive(enter.trigger) || !activeInHierarchy(enter.trigger)) break;
            if (b->m_started) invoke(*b, Call::TriggerEnter, enter.other);
        }
    }
}

void World::processButtons() {
    const Vec3 vp = m_camera.screenToViewport({m_input.pointerX, m_input.pointerY, 0});
    auto release = [&] {
        ObjectRecord* r = record(m_pressedButton);
        const SceneObject pressed = std::exchange(m_pressedButton, {});
        if (!r || !r->button) return;
        Button& button = *r->button;
        button.m_pressed = false;
        if (r->marked || !button.interactable || !activeInHierarchy(pressed) ||
            !button.rect.contains(vp.x, vp.y))
            return;
        ++m_callDepth;
        try {
            button.onClick.invoke();
        } catch (const std::exception& e) {
            logError("Button on \"" + path(pressed) + "\": click failed: " + e.what());
        } catch (...) {
            logError("Button on \"" + path(pressed) + "\": click failed");
        }
        --m_callDepth;
    };
    auto press = [&] {
        if (ObjectRecord* old = record(m_pressedButton); old && old->button) old->button->m_pressed = false;
        SceneObject top;
        forEachActive([&](SceneObject o, const Affine&) {
            const ObjectRecord* r = record(o);
            if (r->button && r->button->interactable && r->button->rect.contains(vp.x, vp.y)) top = o;
        });
        m_pressedButton = top;
        if (ObjectRecord* r = record(top)) r->button->m_pressed = true;
    };
    const bool pressed = m_input.pointerPressedThisFrame;
    const bool released = m_input.pointerReleasedThisFrame;
    if (pressed && released && m_input.pointerHeld) {
        // Let go of an earlier press, then pressed again.
        release();
        press();
    } else {
        if (pressed) press();
        if (released) release();
    }
}

void World::removeObject(SceneObject object) {
    ObjectRecord* r = record(object);
    if (!r) return;
    const std::vector<SceneObject> kids = r->children;
    for (SceneObject c : kids) removeObject(c);
    r = record(object);
    if (!r) return;
    detachFromParent(object, *r);
    if (m_pressedButton == object) m_pressedButton = {};
    Slot& s = m_slots[object.index];
    std::unique_ptr<ObjectRecord> dying = std::move(s.record);
    if (++s.generation == 0) s.generation = 1;  // 0 is the null handle
    m_free.push_back(object.index);
    --m_liveCount;
    // `dying` (its behaviours and components) goes here, after the handle already reads as gone.
}

void World::compactCallLists() {
    std::erase_if(m_behaviours, [this](const CallEntry& e) { return !exists(e.object); });
    std::erase_if(m_pendingStart, [this](const CallEntry& e) { return !exists(e.object); });
}

void World::flushDestroyed() {
    bool removed = false;
    // onDestroy calls may destroy more objects: repeat until none is left marked.
    while (!m_marked.empty()) {
        const std::vector<SceneObject> batch = std::exchange(m_marked, {});
        std::vector<SceneObject> subtree;
        for (SceneObject top : batch) {
            if (!exists(top)) continue;
            // Pre-order list of the subtree.
            std::vector<SceneObject> stack{top};
            while (!stack.empty()) {
                const SceneObject o = stack.back();
                stack.pop_back();
                subtree.push_back(o);
                const auto& kids = children(o);
                for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
            }
        }
        for (SceneObject o : subtree) {
            if (ObjectRecord* r = record(o)) {
                std::vector<Behaviour*> awoken;
                for (const auto& b : r->behaviours)
                    if (b->m_awoken) awoken.push_back(b.get());
                for (Behaviour* b : awoken) invoke(*b, Call::Destroy);
            }
        }
        for (SceneObject o : subtree) m_scheduler.cancelOwner(sequenceOwner(o));
        for (SceneObject top : batch) {
            if (exists(top)) {
                removeObject(top);
                removed = true;
            }
        }
        // Objects created below a dying object during onDestroy were marked with it and removed too.
    }
    if (removed) {
        compactCallLists();
        ++m_structureVersion;
    }
}

// ---- Scenes and templates

void World::loadScene(std::string_view name) {
    m_pendingScene = std::string(name);
    m_pendingLoad = true;
}

bool World::loadSceneNow(std::string_view name) {
    if (m_inFrame || m_callDepth > 0 || m_buildDepth > 0) {
        loadScene(name);
        return false;
    }
    return loadNow(std::string(name));
}

bool World::applyPendingLoad() {
    if (!m_pendingLoad) return false;
    m_pendingLoad = false;
    const std::string name = std::exchange(m_pendingScene, {});
    return loadNow(name);
}

bool World::loadNow(const std::string& name) {
    if (!m_library) {
        logError("Scene \"" + name + "\" not loaded: no scene library");
        return false;
    }
    std::string error;
    std::shared_ptr<const SceneSpec> scene = m_library->scene(name, &error);
    if (!scene) {
        logError("Scene \"" + name + "\" not loaded: " + error);
        return false;
    }
    // Everything not kept leaves first, as at a destroy flush.
    const std::vector<SceneObject> roots = m_roots;
    for (SceneObject root : roots) {
        const ObjectRecord* r = record(root);
        if (r && !r->keep) destroy(root);
    }
    flushDestroyed();
    ++m_sceneLoads;
    buildScene(*scene);
    return true;
}

void World::buildScene(const SceneSpec& scene) {
    const CameraSpec cam = scene.camera.value_or(CameraSpec{});
    m_camera.position = cam.position;
    m_camera.orthographicSize = cam.orthographicSize;
    m_camera.background = cam.background;
    m_sceneName = scene.name;
    std::vector<const ObjectSpec*> roots;
    for (const ObjectSpec& r : scene.roots) roots.push_back(&r);
    std::vector<SceneObject> awakeOrder;
    ++m_buildDepth;
    buildScope(roots, scene.scopeSize, {}, awakeOrder);
    --m_buildDepth;
    if (m_buildDepth == 0) runAwake(awakeOrder);
}

SceneObject World::instantiate(const Template& tmpl, SceneObject parent) {
    const ObjectSpec* spec = tmpl.spec();
    if (!spec) {
        logError(tmpl.name().empty()
                     ? std::string("Cannot instantiate an empty template")
                     : "Cannot instantiate template \"" + tmpl.name() + "\": it was not read");
        return {};
    }
    if (!parent.isNull() && !alive(parent)) {
        logError("Cannot instantiate template \"" + tmpl.name() + "\": its parent is gone");
        return {};
    }
    std::vector<SceneObject> awakeOrder;
    ++m_buildDepth;
    const std::vector<SceneObject> built = buildScope({spec}, spec->scopeSize, parent, awakeOrder);
    --m_buildDepth;
    if (m_buildDepth == 0) runAwake(awakeOrder);
    return built.empty() ? SceneObject{} : built.front();
}

SceneObject World::instantiate(std::string_view templateName, SceneObject parent) {
    if (!m_library) {
        logError("Cannot instantiate template \"" + std::string(templateName) + "\": no scene library");
        return {};
    }
    std::string error;
    Template t = m_library->findTemplate(templateName, &error);
    if (!t.valid()) {
        logError("Cannot instantiate template \"" + std::string(templateName) + "\": " + error);
        return {};
    }
    return instantiate(t, parent);
}

std::vector<SceneObject> World::buildScope(const std::vector<const ObjectSpec*>& roots, int scopeSize,
                                           SceneObject parent, std::vector<SceneObject>& awakeOrder) {
    std::vector<SceneObject> scope(static_cast<std::size_t>(scopeSize > 0 ? scopeSize : 0));
    std::vector<SceneObject> built;
    for (const ObjectSpec* spec : roots) built.push_back(buildNode(*spec, parent, scope, awakeOrder));
    for (const ObjectSpec* spec : roots) assignNode(*spec, scope);
    return built;
}

SceneObject World::buildNode(const ObjectSpec& spec, SceneObject parent, std::vector<SceneObject>& scope,
                             std::vector<SceneObject>& awakeOrder) {
    auto remember = [&](SceneObject o) {
        if (spec.id >= 0 && static_cast<std::size_t>(spec.id) < scope.size()) scope[spec.id] = o;
    };
    if (spec.instanceOf.valid()) {
        const ObjectSpec& t = *spec.instanceOf.spec();
        const std::vector<SceneObject> built = buildScope({&t}, t.scopeSize, parent, awakeOrder);
        const SceneObject o = built.empty() ? SceneObject{} : built.front();
        ObjectRecord* r = record(o);
        if (!r) return {};
        if (spec.overrides.name) r->name = spec.name;
        if (spec.overrides.tag) r->tag = spec.tag;
        if (spec.overrides.active) r->activeSelf = spec.active;
        if (spec.overrides.position) r->local.position = spec.transform.position;
        if (spec.overrides.rotation) r->local.rotation = spec.transform.rotation;
        if (spec.overrides.scale) r->local.scale = spec.transform.scale;
        if (spec.keep) keepAcrossLoads(o);
        remember(o);
        return o;
    }
    const SceneObject o = create(spec.name, parent);
    ObjectRecord* r = record(o);
    if (!r) return {};
    r->tag = spec.tag;
    r->activeSelf = spec.active;
    r->local = spec.transform;
    if (spec.keep) keepAcrossLoads(o);
    if (spec.shape) static_cast<ShapeData&>(*add<Shape>(o)) = *spec.shape;
    if (spec.collider) static_cast<ColliderData&>(*add<Collider>(o)) = *spec.collider;
    if (spec.body) static_cast<RigidBodyData&>(*add<RigidBody>(o)) = *spec.body;
    if (spec.text) {
        TextWidget* t = add<TextWidget>(o);
        static_cast<TextWidgetData&>(*t) = spec.text->data;
        t->setText(spec.text->text);
    }
    if (spec.button) static_cast<ButtonData&>(*add<Button>(o)) = spec.button->data;
    if (spec.particles) static_cast<ParticleEmitterData&>(*add<ParticleEmitter>(o)) = *spec.particles;
    if (spec.sound) static_cast<SoundSourceData&>(*add<SoundSource>(o)) = *spec.sound;
    for (const BehaviourSpec& b : spec.behaviours) addBehaviour(o, b.type->make(), b.type->name.c_str());
    remember(o);
    awakeOrder.push_back(o);
    for (const ObjectSpec& child : spec.children) buildNode(child, o, scope, awakeOrder);
    return o;
}

void World::assignNode(const ObjectSpec& spec, const std::vector<SceneObject>& scope) {
    if (spec.instanceOf.valid()) return;  // assigned within its own scope
    const SceneObject o =
        spec.id >= 0 && static_cast<std::size_t>(spec.id) < scope.size() ? scope[spec.id] : SceneObject{};
    ObjectRecord* r = record(o);
    if (!r) return;
    const BuildContext context{*this, scope};
    for (std::size_t i = 0; i < spec.behaviours.size() && i < r->behaviours.size(); ++i) {
        Behaviour& b = *r->behaviours[i];
        for (const auto& [field, value] : spec.behaviours[i].fields) {
            try {
                field->assign(b, value, context);
            } catch (const std::exception& e) {
                logError(std::string(b.typeName()) + " on \"" + path(o) + "\": field " + field->name +
                         " not set: " + e.what());
            }
        }
    }
    if (spec.button && r->button) {
        Button& button = *r->button;
        button.caption = context.resolve(spec.button->caption);
        if (button.caption.isNull())
            if (TextWidget* t = getInChildren<TextWidget>(o, true)) button.caption = t->sceneObject();
        for (const CallLink& call : spec.button->onClick) {
            const SceneObject target = context.resolve(call.object);
            const BehaviourType* type = m_library ? m_library->registry().find(call.type) : nullptr;
            const auto* method = type ? type->method(call.method) : nullptr;
            if (!method) continue;
            button.onClick.add([this, target, typeName = call.type, name = call.method, fn = *method] {
                Behaviour* receiver = nullptr;
                forEachBehaviour(target, [&](Behaviour& b) {
                    if (typeName == b.typeName()) receiver = &b;
                    return receiver != nullptr;
                });
                if (!receiver) {
                    if (m_log)
                        m_log->write(LogSeverity::Warning,
                                     "Button click: no " + typeName + " left to call " + name + " on");
                    return;
                }
                fn(*receiver);
            });
        }
    }
    for (const ObjectSpec& child : spec.children) assignNode(child, scope);
}

}  // namespace platform
