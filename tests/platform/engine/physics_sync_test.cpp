// The engine's side of physics, against the stub backend: which bodies are added with which colliders,
// kinematic moves, poses read back, bodies leaving with hidden or destroyed objects, trigger enters.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/EngineFixture.h"

namespace {

using tavo::platform::BodyKind;
using tavo::platform::Quat;
using tavo::platform::SceneObject;
using tavo::platform::Vec3;
using testsupport::EngineFixture;

// Turns its body a fixed angle about z each physics step, as the drag behaviour does.
class Turner : public tavo::platform::Behaviour {
  public:
    float degreesPerStep = 1.8f;
    std::vector<float> seen;  // the body's z angle as read at each step
    void fixedUpdate() override {
        tavo::platform::RigidBody* rb = world().get<tavo::platform::RigidBody>(sceneObject());
        seen.push_back(rb->rotation().eulerAngles().z);
        rb->moveRotation(rb->rotation() * Quat::euler(0, 0, degreesPerStep));
    }
};

// Takes what enters its trigger when it is tagged "Ring".
class Taker : public tavo::platform::Behaviour {
  public:
    int taken = 0;
    void onTriggerEnter(SceneObject other) override {
        if (world().tag(other) != "Ring") return;
        world().destroy(other);
        ++taken;
    }
};

class PhysicsSyncTest : public EngineFixture {
  protected:
    void SetUp() override {
        writeTemplate("levels/L", R"({
            "name": "Level", "tag": "Level", "scale": 2, "body": {"type": "kinematic"},
            "children": [
                {"name": "Wall", "position": [1, 0], "rotation": 90,
                 "shape": {"type": "box", "size": [2, 0.5]}, "collider": {"type": "shape", "depth": 1}},
                {"name": "Decor", "shape": {"type": "circle", "radius": 1}},
                {"name": "Ring", "tag": "Ring", "position": [0, 1],
                 "collider": {"type": "cylinder", "radius": 0.25, "depth": 0.2},
                 "body": {"type": "dynamic", "mass": 0.5, "velocity": [1, 0, 0]}}]})");
        writeScene("Game", R"({"objects": [
            {"template": "levels/L"},
            {"name": "Collector", "position": [0, -5], "collider": {"type": "box", "size": [3, 1], "trigger": true}},
            {"name": "Floor", "position": [0, -6], "collider": {"type": "box", "size": [10, 1]}}]})");
        EngineFixture::SetUp();
        ASSERT_TRUE(engine->loadScene("Game")) << testing::PrintToString(log.texts());
        level = world().find("Level");
        ring = world().find("Level/Ring");
        collector = world().find("Collector");
        frame(0.0);  // starting point of the clock
    }
    SceneObject level, ring, collector;
};

TEST_F(PhysicsSyncTest, BodiesAreAddedWithTheCollidersBelowThem) {
    frame(0.02);
    ASSERT_EQ(physics.bodyCount(), 4u);
    const auto* body = physics.body(level);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->desc.kind, BodyKind::Kinematic);
    ASSERT_EQ(body->desc.colliders.size(),
              1u);  // the wall; the ring is a body of its own, the decor has none
    const tavo::platform::BodyCollider& wall = body->desc.colliders[0];
    EXPECT_NEAR(wall.position.x, 2.0f, 1e-5f);  // (1, 0) in the body's frame, scaled by 2
    EXPECT_NEAR(wall.rotation.eulerAngles().z, 90.0f, 1e-3f);
    EXPECT_NEAR(wall.scale.x, 2.0f, 1e-5f);
    EXPECT_EQ(wall.shape.halfExtents, (Vec3{1, 0.25f, 0.5f}));
    EXPECT_EQ(physics.body(ring)->desc.kind, BodyKind::Dynamic);
    EXPECT_EQ(physics.body(ring)->desc.mass, 0.5f);
    EXPECT_NEAR(physics.body(ring)->desc.colliders[0].scale.x, 2.0f, 1e-5f);  // the level's scale reaches it
    EXPECT_EQ(physics.body(collector)->desc.kind, BodyKind::Trigger);
    EXPECT_EQ(physics.body(world().find("Floor"))->desc.kind, BodyKind::Static);
}

TEST_F(PhysicsSyncTest, AKinematicMoveSetsTheTransformBeforeTheStepAndDynamicPosesComeBack) {
    Turner* turner = world().addBehaviour<Turner>(level);
    frame(0.02);  // start
    for (int i = 0; i < 10; ++i) frame(0.02);
    // Each step reads the rotation reached by the previous one.
    ASSERT_EQ(turner->seen.size(), 11u);
    for (std::size_t i = 0; i < turner->seen.size(); ++i) EXPECT_NEAR(turner->seen[i], 1.8f * i, 1e-3f) << i;
    EXPECT_NEAR(world().worldRotation(level).eulerAngles().z, 19.8f, 1e-3f);
    EXPECT_EQ(physics.body(level)->pose.rotation, world().worldRotation(level));

    // The ring moved by its own velocity (the stub has no contacts), in the world, not with its parent.
    const Vec3 p = world().worldPosition(ring);
    EXPECT_NEAR(p.x, 11 * 0.02f * 1.0f, 1e-4f);  // 11 steps at 1 unit per second
    EXPECT_NEAR(p.y, 2.0f, 1e-4f);               // its start: (0, 1) scaled by 2
    EXPECT_NEAR(physics.body(ring)->pose.position.x, p.x, 1e-5f);
    EXPECT_NEAR(physics.body(ring)->pose.position.y, p.y, 1e-5f);

    // Setting a dynamic body's transform in code teleports it.
    const int teleports = physics.teleports;
    world().setWorldPosition(ring, {3, 3, 0});
    frame(0.02);
    EXPECT_EQ(physics.teleports, teleports + 1);
    EXPECT_NEAR(world().worldPosition(ring).x, 3.02f, 1e-4f);
}

TEST_F(PhysicsSyncTest, HiddenAndDestroyedObjectsLeaveThePhysicsBeforeTheNextStep) {
    frame(0.02);
    ASSERT_TRUE(physics.hasBody(ring));
    world().setActive(level, false);
    frame(0.02);
    EXPECT_FALSE(physics.hasBody(level));
    EXPECT_FALSE(physics.hasBody(ring));
    world().setActive(level, true);
    frame(0.02);
    EXPECT_TRUE(physics.hasBody(level));
    EXPECT_TRUE(physics.hasBody(ring));

    world().destroy(ring);  // marked: out of the physics at the next step, before the flush
    engine->physicsSync().preStep();
    EXPECT_FALSE(physics.hasBody(ring));
    EXPECT_TRUE(physics.hasBody(level));
}

TEST_F(PhysicsSyncTest, ARingEnteringTwoTriggersInOneStepIsTakenOnce) {
    auto* first = world().addBehaviour<Taker>(collector);
    const SceneObject second = world().create("Second");
    world().add<tavo::platform::Collider>(second)->trigger = true;
    world().get<tavo::platform::Collider>(second)->parts.push_back({});
    auto* other = world().addBehaviour<Taker>(second);
    frame(0.02);  // start
    physics.queueTriggerEnter(collector, ring);
    physics.queueTriggerEnter(second, ring);
    physics.queueTriggerEnter(second, level);  // not a ring: ignored by the behaviour
    frame(0.02);
    EXPECT_EQ(first->taken, 1);
    EXPECT_EQ(other->taken, 0);
    EXPECT_FALSE(world().exists(ring));
    frame(0.02);
    EXPECT_FALSE(physics.hasBody(ring));
    EXPECT_EQ(world().findAllWithTag("Ring").size(), 0u);
}

}  // namespace
