// Physics step cost: the game's physics world (through the engine's backend interface) against raw Bullet
// stepping the same bodies in the same run.
//
// - HeavyLevel: a turning level body of 40 walls (outer rim, funnels, chambers) with 10 rings and a
//   collector, dragged back and forth at 90 degrees per second; /Fastest drags at the fastest rate a drag
//   can produce (where walls overtaking rings are swept).
// - Crate/N: a crate holding N rings (10, 100, 1000), rocked by up to 20 degrees, for the cost per ring.
// - Drum/N: a round rim about half full of N rings, turned as a level is, at 90 degrees per second back
//   and forth, so the rings tumble over each other and against its walls: what a turning level of N rings
//   costs a step (10 to 1000 rings).
// Both sides build their shapes with the same builder, so the bodies are identical; the world's extra work is
// its bookkeeping, the collector's entries and the sweep of overtaking walls (which at the fastest drag also
// changes what happens: rings are struck instead of stepped over, so the two sides no longer do the same
// physics there). `kept_*` count the rings still in the level at the end.

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tavo/physics/BulletPhysics.h"
#include "tavo/physics/ShapeBuilder.h"
#include "tavo/platform/engine/PhysicsBackend.h"

namespace {

using tavo::platform::BodyCollider;
using tavo::platform::BodyDesc;
using tavo::platform::BodyKind;
using tavo::platform::ColliderShape;
using tavo::platform::Pose;
using tavo::platform::Quat;
using tavo::platform::SceneObject;
using tavo::platform::Vec3;

constexpr double kStep = 1.0 / 50.0;
constexpr double kFastest = 1.2 * 61.0 * 3.14159265358979323846;  // degrees per second
constexpr int kWarmUpSteps = 100;

BodyCollider box(Vec3 center, Vec3 half, float zDegrees = 0.0f) {
    BodyCollider c;
    c.shape.kind = ColliderShape::Kind::Box;
    c.shape.halfExtents = half;
    c.position = center;
    c.rotation = Quat::axisAngle({0, 0, 1}, zDegrees);
    return c;
}

BodyCollider ringCollider(float radius) {
    BodyCollider c;
    c.shape.kind = ColliderShape::Kind::Cylinder;
    c.shape.radius = radius;
    c.shape.halfDepth = 0.1f;
    return c;
}

struct Scene {
    std::vector<BodyCollider> walls;
    BodyCollider zone;
    std::vector<Vec3> rings;
    float ringRadius = 0.2f;
    float keepRadius = 0.0f;  // a ring farther from the pivot has left the level
};

void chamber(std::vector<BodyCollider>& out, float cx, float cy, float inner, float wall) {
    const float reach = inner + wall;
    const float span = inner + 2 * wall;
    out.push_back(box({cx, cy - reach, 0}, {span, wall, 0.3f}));
    out.push_back(box({cx, cy + reach, 0}, {span, wall, 0.3f}));
    out.push_back(box({cx - reach, cy, 0}, {wall, span, 0.3f}));
    out.push_back(box({cx + reach, cy, 0}, {wall, span, 0.3f}));
}

Scene heavyLevel() {
    Scene s;
    for (int i = 0; i < 24; ++i) {  // the rim
        const float a = static_cast<float>(i) * 15.0f;
        const float rad = a * tavo::platform::kDegToRad;
        s.walls.push_back(box({4.5f * std::cos(rad), 4.5f * std::sin(rad), 0}, {0.1f, 0.62f, 0.3f}, a));
    }
    for (int i = 0; i < 4; ++i) {  // four funnels
        const float x = -2.4f + 1.6f * static_cast<float>(i);
        s.walls.push_back(box({x - 0.45f, 1.6f, 0}, {0.5f, 0.05f, 0.3f}, -35));
        s.walls.push_back(box({x + 0.45f, 1.6f, 0}, {0.5f, 0.05f, 0.3f}, 35));
    }
    chamber(s.walls, -1.6f, -2.2f, 0.6f, 0.05f);  // two chambers
    chamber(s.walls, 1.6f, -2.2f, 0.6f, 0.05f);
    s.zone = box({1.6f, -2.2f, 0}, {0.5f, 0.5f, 0.3f});
    for (int i = 0; i < 10; ++i)
        s.rings.push_back({-2.7f + 0.6f * static_cast<float>(i), 2.6f + 0.3f * static_cast<float>(i % 2), 0});
    s.ringRadius = 0.18f;
    s.keepRadius = 4.4f;
    return s;
}

// A crate four times as wide as it is high, so that even 1000 rings lie in a shallow pile.
Scene crate(int rings) {
    Scene s;
    const int columns = static_cast<int>(std::ceil(std::sqrt(4.0 * rings)));
    const int rows = (rings + columns - 1) / columns;
    const float spacing = 0.5f;
    const float hx = 0.5f * spacing * static_cast<float>(columns) + 0.5f;
    const float hy = 0.5f * spacing * static_cast<float>(rows) + 1.0f;
    const float wall = 0.5f;
    s.walls.push_back(box({0, -hy - wall, 0}, {hx + 2 * wall, wall, 0.3f}));
    s.walls.push_back(box({0, hy + wall, 0}, {hx + 2 * wall, wall, 0.3f}));
    s.walls.push_back(box({-hx - wall, 0, 0}, {wall, hy + 2 * wall, 0.3f}));
    s.walls.push_back(box({hx + wall, 0, 0}, {wall, hy + 2 * wall, 0.3f}));
    s.zone = box({0, -hy + 0.5f, 0}, {hx, 0.5f, 0.3f});
    for (int i = 0; i < rings; ++i) {
        const float x = -hx + 0.5f + spacing * static_cast<float>(i % columns);
        const float y = -hy + 0.5f + spacing * static_cast<float>(i / columns);
        s.rings.push_back({x, y, 0});
    }
    s.keepRadius = std::hypot(hx, hy);
    return s;
}

// A drum: a round rim of walls holding N rings in a pile, about half full. Turned, it tumbles the rings
// over each other and against its walls, as a turning level does.
Scene drum(int rings) {
    Scene s;
    const float spacing = 0.45f;
    const float radius = std::sqrt(2.0f * spacing * spacing * static_cast<float>(rings) / 3.14159265f) + 1.0f;
    const int segments = static_cast<int>(std::ceil(2.0f * 3.14159265f * radius / 0.9f));
    for (int i = 0; i < segments; ++i) {
        const float a = 360.0f * static_cast<float>(i) / static_cast<float>(segments);
        const float rad = a * tavo::platform::kDegToRad;
        s.walls.push_back(box({(radius + 0.3f) * std::cos(rad), (radius + 0.3f) * std::sin(rad), 0},
                              {0.3f, 0.5f, 0.3f}, a));
    }
    s.zone = box({0, -radius + 0.5f, 0}, {0.5f, 0.5f, 0.3f});
    // Rows from the bottom up, each as wide as the rim allows.
    for (float y = -radius + 0.5f; static_cast<int>(s.rings.size()) < rings; y += spacing) {
        const float half = std::sqrt(std::max(0.0f, (radius - 0.5f) * (radius - 0.5f) - y * y));
        for (float x = -half; x <= half && static_cast<int>(s.rings.size()) < rings; x += spacing)
            s.rings.push_back({x, y, 0});
    }
    s.keepRadius = radius + 0.1f;
    return s;
}

// Back and forth every two seconds.
double dragRate(int step, double degPerSecond) {
    return (step / 100) % 2 == 0 ? degPerSecond : -degPerSecond;
}

// The game's path: the engine's calls of one fixed step.
class WorldSide {
  public:
    explicit WorldSide(const Scene& s) {
        level_ = {1, 1};
        physics_.addBody(level_, desc(BodyKind::Kinematic, s.walls));
        physics_.addBody({2, 1}, desc(BodyKind::Trigger, {s.zone}));
        for (std::size_t i = 0; i < s.rings.size(); ++i) {
            BodyDesc d = desc(BodyKind::Dynamic, {ringCollider(s.ringRadius)});
            d.mass = 0.1f;
            d.pose.position = s.rings[i];
            physics_.addBody({static_cast<uint32_t>(3 + i), 1}, d);
        }
    }
    void step(double degPerSecond) {
        degrees_ += dragRate(steps_++, degPerSecond) * kStep;
        physics_.moveBody(level_, {{0, 0, 0}, Quat::axisAngle({0, 0, 1}, static_cast<float>(degrees_))});
        physics_.step(kStep);
        poses_.clear();
        physics_.readPoses(poses_);
        entered_ += physics_.takeTriggerEnters().size();
    }
    std::size_t entered() const { return entered_; }
    // Rings still within `radius` of the pivot.
    int inside(float radius) const {
        int n = 0;
        for (const auto& p : poses_) n += std::hypot(p.pose.position.x, p.pose.position.y) < radius;
        return n;
    }

  private:
    static BodyDesc desc(BodyKind kind, std::vector<BodyCollider> colliders) {
        BodyDesc d;
        d.kind = kind;
        d.colliders = std::move(colliders);
        return d;
    }

    tavo::platform::physics::BulletPhysics physics_;
    SceneObject level_;
    double degrees_ = 0;
    int steps_ = 0;
    std::vector<tavo::platform::BodyPose> poses_;
    std::size_t entered_ = 0;
};

// Raw Bullet: the same shapes and body settings, the level moved through its motion state, the ring poses
// read back, the collector a ghost object that nobody asks.
class RawSide {
  public:
    explicit RawSide(const Scene& s)
        : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
        world_.setGravity(btVector3(0, -9.81f, 0));
        world_.setForceUpdateAllAabbs(false);
        std::string error;
        levelShape_ = *tavo::platform::physics::buildShape(s.walls, &error);
        levelMotion_ = std::make_unique<btDefaultMotionState>();
        btRigidBody::btRigidBodyConstructionInfo levelInfo(0, levelMotion_.get(), levelShape_.root.get());
        level_ = std::make_unique<btRigidBody>(levelInfo);
        level_->setCollisionFlags(level_->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        level_->setActivationState(DISABLE_DEACTIVATION);
        world_.addRigidBody(level_.get());

        zoneShape_ = *tavo::platform::physics::buildShape({s.zone}, &error);
        zone_.setCollisionShape(zoneShape_.root.get());
        zone_.setCollisionFlags(zone_.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        world_.addCollisionObject(&zone_, btBroadphaseProxy::SensorTrigger, 0);

        ringShape_ = *tavo::platform::physics::buildShape({ringCollider(s.ringRadius)}, &error, true);
        btVector3 inertia;
        ringShape_.root->calculateLocalInertia(0.1f, inertia);
        const float half = 0.5f * ringShape_.inPlaneHalfSize;
        for (const Vec3& p : s.rings) {
            btRigidBody::btRigidBodyConstructionInfo info(0.1f, nullptr, ringShape_.root.get(), inertia);
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            info.m_friction = 0.5f;
            info.m_angularDamping = 0.05f;
            info.m_linearSleepingThreshold = 0.05f;
            info.m_angularSleepingThreshold = 0.1f;
            auto ring = std::make_unique<btRigidBody>(info);
            ring->setLinearFactor(btVector3(1, 1, 0));
            ring->setAngularFactor(btVector3(0, 0, 1));
            ring->setCcdMotionThreshold(half);
            ring->setCcdSweptSphereRadius(half);
            world_.addRigidBody(ring.get());
            rings_.push_back(std::move(ring));
        }
    }
    ~RawSide() {
        for (auto& r : rings_) world_.removeRigidBody(r.get());
        world_.removeCollisionObject(&zone_);
        world_.removeRigidBody(level_.get());
    }
    void step(double degPerSecond) {
        degrees_ += dragRate(steps_++, degPerSecond) * kStep;
        btTransform t;
        t.setIdentity();
        t.setRotation(
            btQuaternion(btVector3(0, 0, 1), static_cast<btScalar>(degrees_ * 3.14159265358979323846 / 180)));
        levelMotion_->setWorldTransform(t);
        world_.stepSimulation(static_cast<btScalar>(kStep), 0, static_cast<btScalar>(kStep));
        poses_.clear();
        for (auto& r : rings_) poses_.push_back(r->getWorldTransform());
    }
    int inside(float radius) const {
        int n = 0;
        for (const auto& p : poses_) n += std::hypot(p.getOrigin().x(), p.getOrigin().y()) < radius;
        return n;
    }

  private:
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    tavo::platform::physics::BuiltShape levelShape_, zoneShape_, ringShape_;
    std::unique_ptr<btDefaultMotionState> levelMotion_;
    std::unique_ptr<btRigidBody> level_;
    btGhostObject zone_;
    std::vector<std::unique_ptr<btRigidBody>> rings_;
    std::vector<btTransform> poses_;
    double degrees_ = 0;
    int steps_ = 0;
};

// Both sides step in turn, each step timed on its own, so that a busy machine slows both alike. The time
// column is the world's step; the counters give both sides, their ratio and the world's cost per ring.
void compare(benchmark::State& state, const Scene& scene, double degPerSecond) {
    WorldSide world(scene);
    RawSide raw(scene);
    for (int i = 0; i < kWarmUpSteps; ++i) {
        world.step(degPerSecond);
        raw.step(degPerSecond);
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration worldTime{}, rawTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        world.step(degPerSecond);
        const auto t1 = Clock::now();
        raw.step(degPerSecond);
        const auto t2 = Clock::now();
        worldTime += t1 - t0;
        rawTime += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double steps = static_cast<double>(state.iterations());
    const double worldUs = std::chrono::duration<double, std::micro>(worldTime).count() / steps;
    const double rawUs = std::chrono::duration<double, std::micro>(rawTime).count() / steps;
    state.counters["world_us"] = worldUs;
    state.counters["raw_us"] = rawUs;
    state.counters["world/raw"] = worldUs / rawUs;
    state.counters["ring_us"] = worldUs / static_cast<double>(scene.rings.size());
    // Rings that a wall stepped over end up outside the level and cost nothing more: a side that loses
    // rings does less work.
    state.counters["kept_world"] = world.inside(scene.keepRadius);
    state.counters["kept_raw"] = raw.inside(scene.keepRadius);
}

void BM_HeavyLevel(benchmark::State& s) {
    compare(s, heavyLevel(), 90.0);
}
void BM_HeavyLevelFastest(benchmark::State& s) {
    compare(s, heavyLevel(), kFastest);
}
void BM_Crate(benchmark::State& s) {
    compare(s, crate(static_cast<int>(s.range(0))), 10.0);
}
void BM_Drum(benchmark::State& s) {
    compare(s, drum(static_cast<int>(s.range(0))), 90.0);
}

// Fixed step counts, so that runs see the same stretch of the simulation.
BENCHMARK(BM_HeavyLevel)->Iterations(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeavyLevelFastest)->Iterations(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crate)->Arg(10)->Iterations(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crate)->Arg(100)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crate)->Arg(1000)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drum)->Arg(10)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drum)->Arg(100)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drum)->Arg(250)->Iterations(500)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drum)->Arg(500)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drum)->Arg(750)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drum)->Arg(1000)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
