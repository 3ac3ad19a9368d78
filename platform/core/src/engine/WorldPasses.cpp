// The world's behaviours and the frame passes that call them: attach, awake, start, fixed update, update,
// trigger enters, the button pass (ButtonInput), and the destroy flush.

#include "tavo/platform/engine/World.h"

#include "engine/ButtonInput.h"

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

namespace tavo::platform {

using world_detail::ObjectRecord;
using world_detail::slot;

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
    std::apply([&](const auto&... slot) { (void)((slot && visit(*slot)) || ...); }, r->components);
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
        if (auto& p = slot<ParticleEmitter>(*r); p && p->playOnAwake) p->play();
        if (auto& sound = slot<SoundSource>(*r); sound && sound->playOnAwake) sound->play();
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
    m_buttons->process(*this);
}

void World::runAsBehaviourCall(const std::function<void()>& call, const std::string& what) {
    ++m_callDepth;
    try {
        call();
    } catch (const std::exception& e) {
        logError(what + " failed: " + e.what());
    } catch (...) {
        logError(what + " failed");
    }
    --m_callDepth;
}

void World::removeObject(SceneObject object) {
    ObjectRecord* r = record(object);
    if (!r) return;
    const std::vector<SceneObject> kids = r->children;
    for (SceneObject c : kids) removeObject(c);
    r = record(object);
    if (!r) return;
    detachFromParent(object, *r);
    m_buttons->forget(object);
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

}  // namespace tavo::platform
