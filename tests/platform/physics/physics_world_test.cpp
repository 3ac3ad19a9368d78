// The physics world over Bullet: bodies carried by a turning kinematic body, walls that neither a fast ring
// nor a fast-turning wall gets through, collider sizes, trigger entries, identical runs, removal mid-run.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/physics/PhysicsTestBodies.h"
#include "tavo/physics/PhysicsWorld.h"

namespace {

using namespace physicstest;
using tavo::platform::BodyPose;
using tavo::platform::physics::BodyId;
using tavo::platform::physics::kNoBody;
using tavo::platform::physics::PhysicsWorld;
using tavo::platform::physics::TriggerPair;

// Turns a kinematic body about z at a constant rate through move-to-rotation, one target per step.
struct Turner {
    BodyId body;
    double degrees = 0.0;
    void step(PhysicsWorld& world, double degPerSecond, double dt) {
        degrees += degPerSecond * dt;
        world.moveTo(body, at({0, 0, 0}, static_cast<float>(degrees)));
        world.step(dt);
    }
};

TEST(PhysicsWorldTest, RestingRingIsCarriedByTheTurningBody) {
    PhysicsWorld world;
    std::vector<BodyCollider> walls;
    addChamber(walls, {2, 0}, 0.5f, 0.1f);
    const BodyId level = world.add(body(BodyKind::Kinematic, walls));
    const BodyId r = world.add(ring({2, -0.2f, 0}, 0.25f));
    for (int i = 0; i < 150; ++i) world.step(kStep);  // settles on the chamber floor and falls asleep
    const Vec3 rest = world.pose(r).position;
    EXPECT_NEAR(rest.y, -0.25f, 0.02f);

    Turner turner{level};
    for (int i = 0; i < 50; ++i) {  // a quarter turn in one second
        turner.step(world, 90.0, kStep);
        const Vec3 local = toLocal(world.pose(level), world.pose(r).position);
        ASSERT_LT(std::fabs(local.x - 2.0f), 0.5f - 0.25f + 0.05f) << "step " << i;
        ASSERT_LT(std::fabs(local.y), 0.5f - 0.25f + 0.05f) << "step " << i;
    }
    // Bullet derived the body's velocity from the moves; the ring went round with its chamber.
    EXPECT_NEAR(world.angularVelocity(level).z, 3.14159265f / 2, 1e-3f);
    const Vec3 now = world.pose(r).position;
    EXPECT_LT(std::hypot(now.x - 0.0f, now.y - 2.0f), 0.5f);
    EXPECT_GT(std::hypot(now.x - rest.x, now.y - rest.y), 2.0f);

    world.step(kStep);  // no move asked for: the body stands still
    EXPECT_EQ(world.angularVelocity(level).z, 0.0f);
}

struct OvertakeCase {
    const char* name;
    float ringRadius;
    float wallHalf;  // half the wall thickness
    float distance;  // of the chamber's centre from the pivot
    double stepSeconds;
    double degPerSecond;
    int reverseEvery;  // steps between changes of direction; 0: never
};
void PrintTo(const OvertakeCase& c, std::ostream* os) {
    *os << c.name;
}

class WallOvertakeTest : public ::testing::TestWithParam<OvertakeCase> {};

// A small ring shut in a chamber of thin walls while the body turns as fast as a drag can turn it: the
// ring's centre never crosses a wall.
TEST_P(WallOvertakeTest, RingStaysInItsChamber) {
    const OvertakeCase& c = GetParam();
    constexpr float inner = 0.6f;
    PhysicsWorld world;
    std::vector<BodyCollider> walls;
    addChamber(walls, {c.distance, 0}, inner, c.wallHalf);
    const BodyId level = world.add(body(BodyKind::Kinematic, walls));
    const BodyId r = world.add(ring({c.distance, 0, 0}, c.ringRadius, 0.05f));
    Turner turner{level};
    const int steps = static_cast<int>(std::lround(4.0 / c.stepSeconds));
    double rate = c.degPerSecond;
    for (int i = 0; i < steps; ++i) {
        if (c.reverseEvery > 0 && i > 0 && i % c.reverseEvery == 0) rate = -rate;
        turner.step(world, rate, c.stepSeconds);
        const Vec3 local = toLocal(world.pose(level), world.pose(r).position);
        ASSERT_LT(std::fabs(local.x - c.distance), inner + c.wallHalf) << "step " << i;
        ASSERT_LT(std::fabs(local.y), inner + c.wallHalf) << "step " << i;
    }
    const Vec3 local = toLocal(world.pose(level), world.pose(r).position);
    EXPECT_LT(std::fabs(local.x - c.distance), inner);
    EXPECT_LT(std::fabs(local.y), inner);
}

INSTANTIATE_TEST_SUITE_P(
    FastestDrag, WallOvertakeTest,
    ::testing::Values(
        OvertakeCase{"far_chamber", 0.15f, 0.05f, 4.5f, kStep, kFastestTurnDegPerSecond, 0},
        OvertakeCase{"far_chamber_reverse", 0.15f, 0.05f, 4.5f, kStep, -kFastestTurnDegPerSecond, 0},
        OvertakeCase{"near_pivot", 0.15f, 0.05f, 1.0f, kStep, kFastestTurnDegPerSecond, 0},
        OvertakeCase{"back_and_forth", 0.15f, 0.05f, 4.5f, kStep, kFastestTurnDegPerSecond, 7},
        OvertakeCase{"slow_step_30hz", 0.15f, 0.05f, 4.5f, 1.0 / 30, kFastestTurnDegPerSecond, 0}),
    [](const ::testing::TestParamInfo<OvertakeCase>& info) { return std::string(info.param.name); });

TEST(PhysicsWorldTest, FastRingDoesNotPassThroughAThinFloor) {
    PhysicsWorld world;
    world.add(body(BodyKind::Static, {box({0, -0.02f, 0}, {3, 0.02f, 0.3f})}));
    BodyDesc fast = ring({0, 3, 0}, 0.15f, 0.05f);
    fast.linearVelocity = {0, -80, 0};  // 1.6 m per step against a floor 4 cm thick
    const BodyId r = world.add(fast);
    for (int i = 0; i < 60; ++i) {
        world.step(kStep);
        ASSERT_GT(world.pose(r).position.y, 0.0f) << "step " << i;
    }
}

struct FloorCase {
    const char* name;
    BodyCollider floor;  // its top face at y = 0
};
void PrintTo(const FloorCase& c, std::ostream* os) {
    *os << c.name;
}

class FloorSizeTest : public ::testing::TestWithParam<FloorCase> {};

// Collision margins stay inside the given sizes: a ring comes to rest exactly on top of each floor, and
// stays where it landed (no creeping off along a flat floor).
TEST_P(FloorSizeTest, RingRestsOnTheTopFace) {
    PhysicsWorld world;
    ASSERT_NE(world.add(body(BodyKind::Static, {GetParam().floor})), kNoBody);
    const BodyId r = world.add(ring({0.3f, 0.6f, 0}, 0.25f));
    for (int i = 0; i < 300; ++i) world.step(kStep);
    EXPECT_NEAR(world.pose(r).position.y, 0.25f, 0.006f);
    EXPECT_NEAR(world.pose(r).position.x, 0.3f, 0.01f);
}

// Slow rolling is not mistaken for rest: a ring on a gentle slope keeps rolling down it.
TEST(PhysicsWorldTest, RingRollsDownAGentleSlope) {
    PhysicsWorld world;
    world.add(body(BodyKind::Static, {box({0, -0.1f, 0}, {8, 0.1f, 0.3f}, -0.5f)}));
    const BodyId r = world.add(ring({0, 0.3f, 0}, 0.2f));
    for (int i = 0; i < 250; ++i) world.step(kStep);
    EXPECT_GT(world.pose(r).position.x, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FloorSizeTest,
    ::testing::Values(FloorCase{"box", box({0, -0.5f, 0}, {3, 0.5f, 0.3f})},
                      FloorCase{"thin_box", box({0, -0.01f, 0}, {3, 0.01f, 0.3f})},
                      FloorCase{"tilted_box_on_its_side", box({0, -0.05f, 0}, {0.05f, 3, 0.3f}, 90)},
                      FloorCase{"prism", prism({{-3, -0.2f}, {3, -0.2f}, {3, 0}, {-3, 0}}, 0.3f)},
                      FloorCase{"clockwise_prism", prism({{-3, 0}, {3, 0}, {3, -0.2f}, {-3, -0.2f}}, 0.3f)},
                      FloorCase{"notched_prism_uses_its_hull",
                                prism({{-3, -0.2f}, {3, -0.2f}, {3, 0}, {0, -0.1f}, {-3, 0}}, 0.3f)},
                      FloorCase{"thin_prism", prism({{-3, -0.02f}, {3, -0.02f}, {3, 0}, {-3, 0}}, 0.3f)}),
    [](const ::testing::TestParamInfo<FloorCase>& info) { return std::string(info.param.name); });

struct BadDescCase {
    const char* name;
    BodyDesc desc;
    const char* error;
};
void PrintTo(const BadDescCase& c, std::ostream* os) {
    *os << c.name;
}

BadDescCase bad(const char* name, BodyDesc desc, const char* error) {
    return {name, std::move(desc), error};
}

std::vector<BadDescCase> badDescriptions() {
    const BodyDesc good = ring({0, 0, 0}, 0.2f);
    std::vector<BadDescCase> out;
    out.push_back(bad("no_collider", body(BodyKind::Static, {}), "no collider"));
    out.push_back(bad("flat_box", body(BodyKind::Static, {box({0, 0, 0}, {1, 0, 1})}),
                      "box half extents must be positive"));
    BodyDesc zeroScale = body(BodyKind::Kinematic, {box({0, 0, 0}, {1, 1, 1})});
    zeroScale.colliders[0].scale = {1, 0, 1};
    out.push_back(bad("zero_scale", zeroScale, "box half extents must be positive"));
    BodyDesc noRadius = good;
    noRadius.colliders[0].shape.radius = 0;
    out.push_back(bad("no_radius", noRadius, "cylinder radius and depth must be positive"));
    BodyDesc nanPose = good;
    nanPose.pose.position.x = NAN;
    out.push_back(bad("nan_position", nanPose, "pose is not finite"));
    BodyDesc zeroRotation = good;
    zeroRotation.pose.rotation = {0, 0, 0, 0};
    out.push_back(bad("zero_rotation", zeroRotation, "pose is not finite"));
    BodyDesc nanMass = good;
    nanMass.mass = NAN;
    out.push_back(bad("nan_mass", nanMass, "body settings are not finite"));
    out.push_back(bad("collinear_prism", body(BodyKind::Static, {prism({{0, 0}, {1, 1}, {2, 2}}, 0.3f)}),
                      "prism outline has no area"));
    BodyDesc badChild =
        body(BodyKind::Kinematic, {box({0, 0, 0}, {1, 1, 1}), box({INFINITY, 0, 0}, {1, 1, 1})});
    out.push_back(bad("second_collider_misplaced", badChild, "collider placement is not finite"));
    return out;
}

class BadDescriptionTest : public ::testing::TestWithParam<BadDescCase> {};

TEST_P(BadDescriptionTest, AddsNothingAndSaysWhy) {
    PhysicsWorld world;
    std::string error;
    EXPECT_EQ(world.add(GetParam().desc, {}, &error), kNoBody);
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(world.bodyCount(), 0u);
    EXPECT_TRUE(world.step(kStep));
}

INSTANTIATE_TEST_SUITE_P(Descriptions, BadDescriptionTest, ::testing::ValuesIn(badDescriptions()),
                         [](const ::testing::TestParamInfo<BadDescCase>& info) {
                             return std::string(info.param.name);
                         });

// Trigger entries ----------------------------------------------------------------------------------------

struct TriggerScene {
    PhysicsWorld world;
    std::vector<TriggerPair> enters;  // all entries so far, in the order they came

    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(world.step(kStep));
            for (const TriggerPair& p : world.takeTriggerEnters()) enters.push_back(p);
        }
    }
};

TEST(PhysicsTriggerTest, EachRingEntersOnceAndLingers) {
    TriggerScene s;
    s.world.add(body(BodyKind::Static, {box({0, -0.5f, 0}, {6, 0.5f, 0.3f})}));
    const BodyId zone = s.world.add(body(BodyKind::Trigger, {box({0, 0.75f, 0}, {2, 0.75f, 0.3f})}));
    const BodyId a = s.world.add(ring({-1, 2.5f, 0}, 0.2f));
    const BodyId outside = s.world.add(ring({4, 2.5f, 0}, 0.2f));
    BodyDesc bouncy = ring({1, 1.2f, 0}, 0.2f);  // bounces on the floor, always inside the zone
    bouncy.restitution = 0.9f;
    const BodyId b = s.world.add(bouncy);
    BodyDesc rolling = ring({0, 0.2f, 0}, 0.2f);
    rolling.linearVelocity = {0.3f, 0, 0};  // rolls along inside the zone
    const BodyId c = s.world.add(rolling);
    s.step(300);

    EXPECT_EQ(s.enters, (std::vector<TriggerPair>{{zone, b}, {zone, c}, {zone, a}}));
    EXPECT_EQ(s.world.bodiesInside(zone), (std::vector<BodyId>{a, b, c}));
    (void)outside;
}

// The zone moves about a centimetre in and out of a resting ring each step: the ring entered once. Moved
// clearly away and back, the ring enters again.
TEST(PhysicsTriggerTest, JitterOnTheEdgeIsOneEntryLeavingAndComingBackIsAnother) {
    TriggerScene s;
    s.world.add(body(BodyKind::Static, {box({0, -0.5f, 0}, {6, 0.5f, 0.3f})}));
    const BodyId r = s.world.add(ring({0, 0.25f, 0}, 0.25f));  // top at y = 0.5
    s.step(50);
    // The zone's bottom face dips 1 cm into the ring, then stands 1 cm above it, over and over.
    const BodyId zone =
        s.world.add(body(BodyKind::Trigger, {box({0, 0.5f, 0}, {1, 0.5f, 0.3f})}, at({0, 0.51f, 0})));
    for (int i = 0; i < 60; ++i) {
        s.world.moveTo(zone, at({0, (i % 2 == 0) ? 0.49f : 0.51f, 0}));
        s.step();
    }
    EXPECT_EQ(s.enters, (std::vector<TriggerPair>{{zone, r}}));

    s.world.moveTo(zone, at({0, 0.6f, 0}));  // 10 cm clear of the ring: it has left
    s.step();
    EXPECT_TRUE(s.world.bodiesInside(zone).empty());
    s.world.moveTo(zone, at({0, 0.49f, 0}));
    s.step();
    EXPECT_EQ(s.enters, (std::vector<TriggerPair>{{zone, r}, {zone, r}}));
}

TEST(PhysicsTriggerTest, ReportsMovingBodiesNotStaticOnes) {
    TriggerScene s;
    const BodyId zone = s.world.add(body(BodyKind::Trigger, {box({0, 0, 0}, {2, 2, 0.3f})}));
    s.world.add(body(BodyKind::Static, {box({-1, 0, 0}, {0.5f, 0.5f, 0.3f})}));
    const BodyId kin = s.world.add(body(BodyKind::Kinematic, {box({1, 0, 0}, {0.5f, 0.5f, 0.3f})}));
    s.world.add(body(BodyKind::Trigger, {box({0, 1, 0}, {0.5f, 0.5f, 0.3f})}));
    s.step(3);
    EXPECT_EQ(s.enters, (std::vector<TriggerPair>{{zone, kin}}));
}

TEST(PhysicsTriggerTest, RemovedBodyIsForgottenAndANewOneEntersAfresh) {
    TriggerScene s;
    s.world.setGravity({0, 0, 0});
    const BodyId zone = s.world.add(body(BodyKind::Trigger, {box({0, 0, 0}, {1, 1, 0.3f})}));
    const BodyId first = s.world.add(ring({0, 0, 0}, 0.2f));
    ASSERT_TRUE(s.world.step(kStep));
    // Its entry was not taken yet when it went away: nobody hears of it.
    ASSERT_TRUE(s.world.remove(first));
    EXPECT_TRUE(s.world.takeTriggerEnters().empty());
    EXPECT_TRUE(s.world.bodiesInside(zone).empty());

    const BodyId second = s.world.add(ring({0, 0, 0}, 0.2f));
    s.step(2);
    EXPECT_EQ(s.enters, (std::vector<TriggerPair>{{zone, second}}));
    ASSERT_TRUE(s.world.remove(zone));
    s.step();
    EXPECT_TRUE(s.world.bodiesInside(zone).empty());
    EXPECT_EQ(s.enters.size(), 1u);
}

// Identical runs ----------------------------------------------------------------------------------------

struct DragRun {
    PhysicsWorld world;
    BodyId level = kNoBody;
    BodyId zone = kNoBody;
    std::vector<BodyId> rings;

    DragRun() {
        std::vector<BodyCollider> walls;
        for (int i = 0; i < 12; ++i) {  // an outer ring of walls and a funnel
            const float a = static_cast<float>(i) * 30.0f;
            const float rad = a * tavo::platform::kDegToRad;
            walls.push_back(box({4 * std::cos(rad), 4 * std::sin(rad), 0}, {0.1f, 1.1f, 0.3f}, a));
        }
        walls.push_back(box({-0.9f, 0.5f, 0}, {1.0f, 0.05f, 0.3f}, -30));
        walls.push_back(box({0.9f, 0.5f, 0}, {1.0f, 0.05f, 0.3f}, 30));
        addChamber(walls, {0, -2.5f}, 0.6f, 0.05f);
        level = world.add(body(BodyKind::Kinematic, walls));
        zone = world.add(body(BodyKind::Trigger, {box({0, -2.5f, 0}, {0.5f, 0.5f, 0.3f})}));
        for (int i = 0; i < 10; ++i)
            rings.push_back(world.add(
                ring({-1.5f + 0.33f * static_cast<float>(i), 2.0f + 0.1f * static_cast<float>(i % 3), 0},
                     0.15f + 0.01f * static_cast<float>(i))));
    }

    // A drag that changes direction now and then; one ring is taken out half way.
    void play(int steps, std::vector<std::vector<BodyPose>>& poses, std::vector<TriggerPair>& enters) {
        double degrees = 0;
        for (int i = 0; i < steps; ++i) {
            const double rate = ((i / 40) % 2 == 0 ? 1.0 : -0.6) * kFastestTurnDegPerSecond * ((i % 7) / 7.0);
            degrees += rate * kStep;
            world.moveTo(level, at({0, 0, 0}, static_cast<float>(degrees)));
            if (i == 150) world.remove(rings[3]);
            world.step(kStep);
            std::vector<BodyPose> now;
            world.readPoses(now);
            poses.push_back(std::move(now));
            for (const TriggerPair& p : world.takeTriggerEnters()) enters.push_back(p);
        }
    }
};

bool bitIdentical(const std::vector<BodyPose>& a, const std::vector<BodyPose>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i].object == b[i].object)) return false;
        if (std::memcmp(&a[i].pose, &b[i].pose, sizeof(tavo::platform::Pose)) != 0) return false;
    }
    return true;
}

TEST(PhysicsWorldTest, SameInputGivesBitIdenticalPoses) {
    DragRun one;
    DragRun two;
    std::vector<std::vector<BodyPose>> posesOne, posesTwo;
    std::vector<TriggerPair> entersOne, entersTwo;
    one.play(400, posesOne, entersOne);
    two.play(400, posesTwo, entersTwo);
    ASSERT_EQ(posesOne.size(), posesTwo.size());
    for (std::size_t i = 0; i < posesOne.size(); ++i)
        ASSERT_TRUE(bitIdentical(posesOne[i], posesTwo[i])) << "step " << i;
    EXPECT_EQ(entersOne, entersTwo);
    EXPECT_EQ(posesOne.back().size(), 9u);
    // The run moved things: rings fell, and the poses are not all still where they began.
    EXPECT_FALSE(bitIdentical(posesOne.front(), posesOne.back()));
}

// Removal mid-run ---------------------------------------------------------------------------------------

TEST(PhysicsWorldTest, RingsFallWhenTheirSleepingSupportIsRemoved) {
    PhysicsWorld world;
    const BodyId shelf = world.add(body(BodyKind::Static, {box({0, -0.1f, 0}, {2, 0.1f, 0.3f})}));
    const BodyId lower = world.add(ring({0, 0.25f, 0}, 0.25f));
    const BodyId upper = world.add(ring({0, 0.8f, 0}, 0.25f));  // stacked on the lower one
    for (int i = 0; i < 300; ++i) world.step(kStep);            // everything at rest and asleep
    const float lowerRest = world.pose(lower).position.y;
    const float upperRest = world.pose(upper).position.y;

    ASSERT_TRUE(world.remove(shelf));
    for (int i = 0; i < 25; ++i) world.step(kStep);
    EXPECT_LT(world.pose(lower).position.y, lowerRest - 1.0f);
    EXPECT_LT(world.pose(upper).position.y, upperRest - 1.0f);
}

TEST(PhysicsWorldTest, TurningBodyRemovedMidTurn) {
    PhysicsWorld world;
    std::vector<BodyCollider> walls;
    addChamber(walls, {2, 0}, 0.5f, 0.1f);
    const BodyId level = world.add(body(BodyKind::Kinematic, walls));
    const BodyId r = world.add(ring({2, -0.2f, 0}, 0.25f));
    Turner turner{level};
    for (int i = 0; i < 20; ++i) turner.step(world, 90.0, kStep);
    const Vec3 v = world.linearVelocity(r);

    world.moveTo(level, at({0, 0, 0}, 45));  // a move pending when the body goes
    ASSERT_TRUE(world.remove(level));
    EXPECT_FALSE(world.contains(level));
    EXPECT_FALSE(world.moveTo(level, at({0, 0, 0}, 50)));
    EXPECT_FALSE(world.remove(level));
    EXPECT_EQ(world.pose(level), tavo::platform::Pose{});
    // Flung by the chamber, the ring now flies freely: nothing of the body is left to touch it.
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(world.step(kStep));
    EXPECT_NEAR(world.linearVelocity(r).x, v.x, 1e-4f);
    EXPECT_NEAR(world.linearVelocity(r).y, v.y - 9.81f * 0.5f, 1e-3f);
    EXPECT_EQ(world.bodyCount(), 1u);
}

TEST(PhysicsWorldTest, StepNeedsAPositiveFiniteTime) {
    PhysicsWorld world;
    const BodyId r = world.add(ring({0, 0, 0}, 0.2f));
    for (double dt : {0.0, -kStep, double(NAN), double(INFINITY), 1e-9}) {
        EXPECT_FALSE(world.step(dt)) << dt;
    }
    EXPECT_EQ(world.stepCount(), 0u);
    EXPECT_EQ(world.pose(r).position, (Vec3{0, 0, 0}));
    EXPECT_TRUE(world.step(kStep));
    EXPECT_EQ(world.stepCount(), 1u);
    EXPECT_LT(world.pose(r).position.y, 0.0f);
}

}  // namespace
