#include "tavo/platform/engine/World.h"

#include "engine/ButtonInput.h"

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

namespace {
const std::string kEmpty;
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

World::World(Scheduler& scheduler, Log* log)
    : m_scheduler(scheduler), m_log(log), m_buttons(std::make_unique<ButtonInput>()) {}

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

}  // namespace tavo::platform
