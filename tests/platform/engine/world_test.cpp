// The world's objects: weak handles, finding by tag and path, hierarchy and transforms, rotations.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/EngineFixture.h"
#include "tavo/platform/engine/Random.h"
#include "tavo/platform/engine/World.h"

namespace {

using tavo::platform::Quat;
using tavo::platform::SceneObject;
using tavo::platform::Vec3;
using testsupport::EngineFixture;

class WorldTest : public EngineFixture {};

void expectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(WorldTest, HandlesReadAsGoneAfterDestroyEvenWhenTheSlotIsReused) {
    const SceneObject ring = world().create("Ring");
    world().add<tavo::platform::Shape>(ring);
    world().addBehaviour<testsupport::Recorder>(ring);
    const SceneObject child = world().create("Child", ring);
    world().destroy(ring);
    EXPECT_TRUE(world().exists(ring));  // until the end of the frame
    EXPECT_FALSE(world().alive(ring));
    world().flushDestroyed();

    for (SceneObject gone : {ring, child}) {
        EXPECT_FALSE(world().exists(gone));
        EXPECT_EQ(world().get<tavo::platform::Shape>(gone), nullptr);
        EXPECT_EQ(tavo::platform::findBehaviour<testsupport::Recorder>(world(), gone), nullptr);
        EXPECT_EQ(world().name(gone), "");
        EXPECT_TRUE(world().children(gone).empty());
        world().setName(gone, "ignored");  // writes on a gone handle do nothing
        world().setActive(gone, true);
    }
    const SceneObject reused = world().create("Next");
    EXPECT_EQ(reused.index == ring.index || reused.index == child.index, true);
    EXPECT_NE(reused, ring);
    EXPECT_NE(reused, child);
    EXPECT_FALSE(world().exists(ring));
    EXPECT_FALSE(world().exists(child));
    EXPECT_FALSE(world().exists(SceneObject{}));
    EXPECT_EQ(world().objectCount(), 1u);
}

TEST_F(WorldTest, FindByTagSeesOnlyActiveObjectsInHierarchyOrder) {
    const SceneObject first = world().create("First");
    const SceneObject hiddenParent = world().create("HiddenParent");
    const SceneObject underHidden = world().create("UnderHidden", hiddenParent);
    const SceneObject hiddenSelf = world().create("HiddenSelf");
    const SceneObject leaving = world().create("Leaving");
    const SceneObject holder = world().create("Holder");
    const SceneObject nested = world().create("Nested", holder);
    const SceneObject last = world().create("Last");
    for (SceneObject o : {first, underHidden, hiddenSelf, leaving, nested, last}) world().setTag(o, "Ring");
    world().setActive(hiddenParent, false);
    world().setActive(hiddenSelf, false);
    world().destroy(leaving);

    EXPECT_EQ(world().findAllWithTag("Ring"), (std::vector<SceneObject>{first, nested, last}));
    EXPECT_EQ(world().findWithTag("Ring"), first);
    EXPECT_TRUE(world().findWithTag("ring").isNull());  // tags are exact
    world().setActive(first, false);
    EXPECT_EQ(world().findWithTag("Ring"), nested);
    world().setActive(hiddenParent, true);
    EXPECT_EQ(world().findAllWithTag("Ring"), (std::vector<SceneObject>{underHidden, nested, last}));
}

TEST_F(WorldTest, FindByPathWalksNamesFromTheRoots) {
    const SceneObject canvas = world().create("Canvas");
    const SceneObject panel = world().create("Panel", canvas);
    const SceneObject title = world().create("Title", panel);
    world().setActive(panel, false);  // found whether active or not
    const SceneObject other = world().create("Canvas");
    const SceneObject otherTitle = world().create("Title", world().create("Panel2", other));
    EXPECT_EQ(world().find("Canvas/Panel/Title"), title);
    EXPECT_EQ(world().find("Canvas/Panel2/Title"), otherTitle);  // the second root of that name
    EXPECT_EQ(world().findChild(canvas, "Panel/Title"), title);
    EXPECT_EQ(world().path(title), "Canvas/Panel/Title");
    EXPECT_TRUE(world().find("Canvas/Nope").isNull());
    EXPECT_TRUE(world().find("").isNull());
}

TEST_F(WorldTest, WorldTransformsComposeThroughParentsAndReparentingKeepsThePose) {
    const SceneObject body = world().create("Body");
    world().setLocalPosition(body, {1, 2, 0});
    world().setLocalEulerAngles(body, {0, 0, 90});
    world().setLocalScale(body, {2, 2, 1});
    const SceneObject wall = world().create("Wall", body);
    world().setLocalPosition(wall, {1, 0, 0});
    expectNear(world().worldPosition(wall), {1, 4, 0});  // (1,0) scaled to (2,0), turned to (0,2), moved
    expectNear(world().localToWorld(wall).apply(Vec3{0.5f, 0, 0}), {1, 5, 0});

    const tavo::platform::Pose before = world().worldPose(wall);
    ASSERT_TRUE(world().setParent(wall, {}));
    expectNear(world().worldPosition(wall), before.position);
    EXPECT_NEAR(world().worldRotation(wall).z, before.rotation.z, 1e-5f);
    EXPECT_FALSE(world().setParent(body, body));
    ASSERT_TRUE(world().setParent(wall, body));
    EXPECT_FALSE(world().setParent(body, wall));  // no loops
    expectNear(world().worldPosition(wall), before.position);

    world().setWorldPosition(wall, {0, 0, 0});
    expectNear(world().worldPosition(wall), {0, 0, 0});
    world().setWorldRotation(wall, Quat::euler(0, 0, 30));
    expectNear(world().worldRotation(wall).eulerAngles(), {0, 0, 30}, 1e-3f);
}

TEST(Rotations, EulerAnglesFollowZThenXThenYAndRotateTurnsAboutOwnAxes) {
    // Positive z turns +x towards +y.
    expectNear(Quat::euler(0, 0, 90).rotate({1, 0, 0}), {0, 1, 0});
    // z first, then x, then y (about fixed axes).
    expectNear(Quat::euler(90, 90, 0).rotate({0, 0, 1}), {0, -1, 0});  // x turns z to -y; y leaves -y alone
    expectNear(Quat::euler(90, 90, 0).rotate({1, 0, 0}), {0, 0, -1});  // x leaves x; y turns x to -z
    for (const Vec3& e : {Vec3{10, 20, 30}, Vec3{0, 0, 359}, Vec3{80, 200, 5}, Vec3{0, 0, 0}}) {
        const Quat back = Quat::euler(Quat::euler(e).eulerAngles());
        const Quat orig = Quat::euler(e);
        const float dot = back.x * orig.x + back.y * orig.y + back.z * orig.z + back.w * orig.w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << e.x << " " << e.y << " " << e.z;
    }
    tavo::platform::Scheduler scheduler;
    tavo::platform::World world(scheduler);
    const SceneObject o = world.create("Spinner");
    world.setLocalEulerAngles(o, {90, 0, 0});
    world.rotate(o, {0, 0, 30});  // about its own z, which now points along -y
    expectNear(world.worldRotation(o).rotate({1, 0, 0}), {0.8660254f, 0, 0.5f});
}

TEST(RandomNumbers, ASeedGivesTheSameUniformDrawsBelowTheBound) {
    tavo::platform::Random a(7), b(7);
    std::vector<int> counts(5, 0);
    for (int i = 0; i < 5000; ++i) {
        const int x = a.below(5);
        ASSERT_EQ(x, b.below(5));
        ASSERT_GE(x, 0);
        ASSERT_LT(x, 5);
        ++counts[x];
    }
    for (int c : counts) EXPECT_GT(c, 800);  // each value drawn (about 1000 each)
    EXPECT_EQ(a.below(1), 0);
    EXPECT_EQ(a.below(0), 0);
    EXPECT_EQ(a.below(-3), 0);
    const int wide = a.range(-2147483647 - 1, 2147483647);
    (void)wide;  // no overflow on the widest range (checked by the sanitizer build)
}

}  // namespace
