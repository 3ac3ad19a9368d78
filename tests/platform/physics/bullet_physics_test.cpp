// The engine's physics backend over Bullet: bodies named by scene objects, replacement, refusals and their
// log lines, what a step hands back to the engine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/PhysicsTestBodies.h"
#include "tavo/physics/BulletPhysics.h"
#include "tavo/platform/Log.h"
#include "tavo/platform/Services.h"

namespace {

using namespace physicstest;
using tavo::platform::BodyPose;
using tavo::platform::SceneObject;
using tavo::platform::TriggerEnter;
using tavo::platform::physics::BulletPhysics;

class BulletPhysicsTest : public ::testing::Test {
  protected:
    struct Lines : tavo::platform::Log {
        void write(tavo::platform::LogSeverity severity, std::string_view line) override {
            if (severity == tavo::platform::LogSeverity::Warning) warnings.emplace_back(line);
        }
        std::vector<std::string> warnings;
    };

    BulletPhysicsTest() {
        tavo::platform::Services services;
        services.log = &log;
        previous_ = tavo::platform::install(services);
    }
    ~BulletPhysicsTest() override { tavo::platform::install(previous_); }

    std::vector<TriggerEnter> step(int n = 1) {
        std::vector<TriggerEnter> all;
        for (int i = 0; i < n; ++i) {
            physics.step(kStep);
            for (const TriggerEnter& e : physics.takeTriggerEnters()) all.push_back(e);
        }
        return all;
    }

    Lines log;
    BulletPhysics physics;
    const SceneObject zone{1, 1};
    const SceneObject ringA{2, 1};
    const SceneObject ringB{3, 7};
    const SceneObject level{4, 2};

  private:
    tavo::platform::Services previous_;
};

TEST_F(BulletPhysicsTest, RefusedBodiesAreLoggedAndLeaveNoBody) {
    EXPECT_FALSE(physics.addBody({}, ring({0, 0, 0}, 0.2f)));
    EXPECT_TRUE(physics.addBody(ringA, ring({0, 0, 0}, 0.2f)));
    // A rebuild that cannot be made: the object's old body does not linger with stale colliders.
    EXPECT_FALSE(physics.addBody(ringA, body(BodyKind::Dynamic, {})));
    EXPECT_FALSE(physics.hasBody(ringA));
    EXPECT_EQ(physics.world().bodyCount(), 0u);
    EXPECT_EQ(log.warnings, (std::vector<std::string>{"physics: body not added: null object",
                                                      "physics: body not added: no collider"}));
}

TEST_F(BulletPhysicsTest, BadStepIsLoggedAndIgnored) {
    physics.addBody(ringA, ring({0, 0, 0}, 0.2f));
    physics.step(0.0);
    EXPECT_EQ(physics.world().stepCount(), 0u);
    EXPECT_EQ(log.warnings,
              (std::vector<std::string>{"physics: step ignored: dt must be finite and positive"}));
    EXPECT_EQ(physics.world().pose(physics.bodyOf(ringA)).position, (Vec3{0, 0, 0}));
}

// What the engine reads back: dynamic bodies only, by owner, in the order they were added; entries name
// the objects; calls about objects without a body change nothing.
TEST_F(BulletPhysicsTest, StepHandsBackPosesAndEntriesByObject) {
    physics.addBody(level, body(BodyKind::Kinematic, {box({0, -1, 0}, {3, 0.1f, 0.3f})}));
    physics.addBody(ringB, ring({1, 0, 0}, 0.2f));
    physics.addBody(zone,
                    body(BodyKind::Trigger, {box({0, -0.5f, 0}, {2, 0.5f, 0.3f})}));  // dips into the level
    physics.addBody(ringA, ring({-1, 0, 0}, 0.2f));
    const SceneObject nobody{9, 9};
    physics.moveBody(nobody, at({1, 1, 0}));
    physics.teleportBody(nobody, at({1, 1, 0}));
    physics.setLinearVelocity(nobody, {1, 0, 0});
    physics.removeBody(nobody);
    EXPECT_EQ(physics.linearVelocity(nobody), (Vec3{}));

    const std::vector<TriggerEnter> enters = step(40);
    EXPECT_EQ(enters, (std::vector<TriggerEnter>{{zone, level}, {zone, ringB}, {zone, ringA}}));
    std::vector<BodyPose> poses;
    physics.readPoses(poses);
    ASSERT_EQ(poses.size(), 2u);
    EXPECT_EQ(poses[0].object, ringB);
    EXPECT_EQ(poses[1].object, ringA);
    EXPECT_NEAR(poses[0].pose.position.y, -0.7f, 0.01f);  // resting on the level body
    EXPECT_NEAR(poses[1].pose.position.x, -1.0f, 0.01f);
}

// Rebuilding a body (its colliders changed) is no new entry; taking it out and putting it back is.
TEST_F(BulletPhysicsTest, RebuiltBodyInsideAZoneDoesNotEnterAgain) {
    physics.setGravity({0, 0, 0});
    physics.addBody(zone, body(BodyKind::Trigger, {box({0, 0, 0}, {1, 1, 0.3f})}));
    physics.addBody(ringA, ring({0, 0, 0}, 0.2f));
    EXPECT_EQ(step(), (std::vector<TriggerEnter>{{zone, ringA}}));

    EXPECT_TRUE(physics.addBody(ringA, ring({0, 0, 0}, 0.3f)));
    EXPECT_TRUE(physics.addBody(zone, body(BodyKind::Trigger, {box({0, 0, 0}, {2, 2, 0.3f})})));
    EXPECT_TRUE(step(3).empty());

    physics.removeBody(ringA);  // hidden ...
    EXPECT_TRUE(step().empty());
    physics.addBody(ringA, ring({0, 0, 0}, 0.3f));  // ... and shown again
    EXPECT_EQ(step(), (std::vector<TriggerEnter>{{zone, ringA}}));
}

// Move-to-rotation gives the body the velocity of the move; a teleport gives it none.
TEST_F(BulletPhysicsTest, MovedBodyGainsVelocityTeleportedBodyDoesNot) {
    physics.addBody(level, body(BodyKind::Kinematic, {box({2, 0, 0}, {0.5f, 0.1f, 0.3f})}));
    physics.moveBody(level, at({0, 0, 0}, 1.8f));  // 90 degrees per second
    physics.step(kStep);
    EXPECT_NEAR(physics.angularVelocity(level).z, 90.0f * tavo::platform::kDegToRad, 1e-3f);
    physics.teleportBody(level, at({0, 0, 0}, 90));
    physics.step(kStep);
    EXPECT_EQ(physics.angularVelocity(level), (Vec3{}));
    EXPECT_NEAR(physics.world().pose(physics.bodyOf(level)).rotation.z,
                std::sin(45.0f * tavo::platform::kDegToRad), 1e-5f);
}

// A planar body stays in its plane whatever velocity it is given, and turns about z only.
TEST_F(BulletPhysicsTest, PlanarBodyStaysInItsPlane) {
    physics.setGravity({0, -9.81f, 3});
    BodyDesc d = ring({0, 0, 0.25f}, 0.2f);
    d.linearVelocity = {1, 2, 5};
    d.angularDamping = 0;
    physics.addBody(ringA, d);
    physics.setAngularVelocity(ringA, {4, 5, 6});
    step(10);
    std::vector<BodyPose> poses;
    physics.readPoses(poses);
    ASSERT_EQ(poses.size(), 1u);
    EXPECT_EQ(poses[0].pose.position.z, 0.25f);
    EXPECT_EQ(physics.linearVelocity(ringA).z, 0.0f);
    EXPECT_EQ(physics.angularVelocity(ringA).x, 0.0f);
    EXPECT_EQ(physics.angularVelocity(ringA).y, 0.0f);
    EXPECT_NEAR(physics.angularVelocity(ringA).z, 6.0f, 1e-3f);
    EXPECT_EQ(poses[0].pose.rotation.x, 0.0f);
    EXPECT_EQ(poses[0].pose.rotation.y, 0.0f);
}

}  // namespace
