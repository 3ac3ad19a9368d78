#pragma once
// A physics backend without dynamics, for headless tests and tools that need no simulation: bodies are
// recorded with their descriptions; kinematic bodies and triggers reach their move targets at each step;
// dynamic bodies move by their velocity (no gravity, no contacts). Trigger entries are whatever the test
// queues with queueTriggerEnter; each step hands out the queued ones.

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "tavo/platform/engine/PhysicsBackend.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

class StubPhysics : public PhysicsBackend {
  public:
    struct Body {
        BodyDesc desc;
        Pose pose;
        Pose target;
        bool hasTarget = false;
    };

    void setGravity(const Vec3& gravity) override { m_gravity = gravity; }

    bool addBody(SceneObject object, const BodyDesc& desc) override {
        if (desc.colliders.empty()) return false;
        Body b;
        b.desc = desc;
        b.pose = desc.pose;
        m_bodies[key(object)] = std::make_pair(object, b);
        ++adds;
        return true;
    }
    void removeBody(SceneObject object) override {
        if (m_bodies.erase(key(object)) > 0) ++removes;
    }
    bool hasBody(SceneObject object) const override { return m_bodies.count(key(object)) > 0; }

    void moveBody(SceneObject object, const Pose& target) override {
        if (Body* b = find(object)) {
            b->target = target;
            b->hasTarget = true;
        }
    }
    void teleportBody(SceneObject object, const Pose& pose) override {
        if (Body* b = find(object)) {
            b->pose = pose;
            b->hasTarget = false;
            ++teleports;
        }
    }
    Vec3 linearVelocity(SceneObject object) const override {
        const Body* b = find(object);
        return b ? b->desc.linearVelocity : Vec3{};
    }
    void setLinearVelocity(SceneObject object, const Vec3& v) override {
        if (Body* b = find(object)) b->desc.linearVelocity = v;
    }
    Vec3 angularVelocity(SceneObject object) const override {
        const Body* b = find(object);
        return b ? b->desc.angularVelocity : Vec3{};
    }
    void setAngularVelocity(SceneObject object, const Vec3& v) override {
        if (Body* b = find(object)) b->desc.angularVelocity = v;
    }

    void step(double dt) override {
        ++steps;
        stepTimes.push_back(dt);
        for (auto& [k, entry] : m_bodies) {
            Body& b = entry.second;
            if (b.hasTarget) {
                b.pose = b.target;
                b.hasTarget = false;
            } else if (b.desc.kind == BodyKind::Dynamic) {
                b.pose.position += b.desc.linearVelocity * static_cast<float>(dt);
            }
        }
        m_current = std::move(m_queued);
        m_queued.clear();
    }
    void readPoses(std::vector<BodyPose>& out) const override {
        for (const auto& [k, entry] : m_bodies)
            if (entry.second.desc.kind == BodyKind::Dynamic) out.push_back({entry.first, entry.second.pose});
    }
    std::vector<TriggerEnter> takeTriggerEnters() override { return std::exchange(m_current, {}); }

    // Test controls and records.
    void queueTriggerEnter(SceneObject trigger, SceneObject other) { m_queued.push_back({trigger, other}); }
    const Body* body(SceneObject object) const { return find(object); }
    std::size_t bodyCount() const { return m_bodies.size(); }
    const Vec3& gravity() const { return m_gravity; }

    int steps = 0;
    int adds = 0;
    int removes = 0;
    int teleports = 0;
    std::vector<double> stepTimes;

  private:
    static std::pair<uint32_t, uint32_t> key(SceneObject o) { return {o.index, o.generation}; }
    Body* find(SceneObject o) {
        auto it = m_bodies.find(key(o));
        return it == m_bodies.end() ? nullptr : &it->second.second;
    }
    const Body* find(SceneObject o) const {
        auto it = m_bodies.find(key(o));
        return it == m_bodies.end() ? nullptr : &it->second.second;
    }

    std::map<std::pair<uint32_t, uint32_t>, std::pair<SceneObject, Body>> m_bodies;
    std::vector<TriggerEnter> m_queued;
    std::vector<TriggerEnter> m_current;
    Vec3 m_gravity{0, -9.81f, 0};
};

}  // namespace tavo::platform

#pragma GCC visibility pop
