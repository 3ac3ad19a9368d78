// The frame loop: step counts against frame times, the order of one frame, destroy during a pass, frame
// sequences owned by objects, scene loads (twice in a frame, objects kept across loads).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/EngineFixture.h"
#include "tavo/platform/engine/Engine.h"

namespace {

using tavo::platform::Engine;
using tavo::platform::EngineConfig;
using tavo::platform::FrameSequence;
using tavo::platform::SceneObject;
using tavo::platform::World;
using testsupport::EngineFixture;
using testsupport::Recorder;

// Counts its calls per frame and keeps the delta times it read.
class Counter : public tavo::platform::Behaviour {
  public:
    int updates = 0;
    int fixedUpdates = 0;
    std::vector<double> frameDeltas;
    std::vector<double> stepDeltas;
    std::vector<int> stepsPerFrame;
    int stepsThisFrame = 0;

    void update() override {
        ++updates;
        frameDeltas.push_back(world().time().deltaTime);
        stepsPerFrame.push_back(stepsThisFrame);
        stepsThisFrame = 0;
    }
    void fixedUpdate() override {
        ++fixedUpdates;
        ++stepsThisFrame;
        stepDeltas.push_back(world().time().fixedDeltaTime);
    }
};

// Runs a function from its update (or fixedUpdate / trigger) call.
class Hooked : public tavo::platform::Behaviour {
  public:
    std::function<void(Hooked&)> onUpdate;
    std::function<void(Hooked&)> onFixed;
    std::function<void(Hooked&, SceneObject)> onTrigger;
    // Each call runs a copy, so a function may replace itself.
    void update() override {
        if (auto f = onUpdate) f(*this);
    }
    void fixedUpdate() override {
        if (auto f = onFixed) f(*this);
    }
    void onTriggerEnter(SceneObject other) override {
        if (auto f = onTrigger) f(*this, other);
    }
};

struct FrameTimeCase {
    const char* name;
    std::optional<double> fixedFrameTime;
    double maxFrameTime;
    int maxSteps;
    std::vector<double> clockAdvance;  // before each frame (the first clocked frame only sets the start)
    std::vector<int> steps;            // fixed steps run in each frame
    std::vector<double> deltas;        // deltaTime each frame
};

void PrintTo(const FrameTimeCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameTimeTable : public EngineFixture, public ::testing::WithParamInterface<FrameTimeCase> {};

TEST_P(FrameTimeTable, FixedStepsAndFrameCallsFollowTheAccumulator) {
    const FrameTimeCase& c = GetParam();
    EngineConfig config;
    config.fixedFrameTime = c.fixedFrameTime;
    config.maxFrameTime = c.maxFrameTime;
    config.maxStepsPerFrame = c.maxSteps;
    makeEngine(config);
    const SceneObject o = world().create("Counter");
    Counter* counter = world().addBehaviour<Counter>(o);
    world().callStart();  // started before the first frame, so every frame's calls count

    std::vector<int> steps;
    for (double dt : c.clockAdvance) {
        frame(dt);
        steps.push_back(engine->stepsLastFrame());
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(counter->stepsPerFrame, c.steps);  // fixedUpdate ran once per step, before update
    ASSERT_EQ(counter->frameDeltas.size(), c.deltas.size());
    for (std::size_t i = 0; i < c.deltas.size(); ++i)
        EXPECT_NEAR(counter->frameDeltas[i], c.deltas[i], 1e-9) << i;
    EXPECT_EQ(counter->updates, static_cast<int>(c.clockAdvance.size()));
    for (double d : counter->stepDeltas) EXPECT_DOUBLE_EQ(d, 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTimeTable,
    ::testing::Values(
        // Zero steps in a short frame, two in a double frame, a long frame clamped to 0.1 s (five steps).
        FrameTimeCase{"clocked",
                      std::nullopt,
                      0.1,
                      8,
                      {0.0, 0.01, 0.01, 0.04, 0.5, 0.02},
                      {0, 0, 1, 2, 5, 1},
                      {0.0, 0.01, 0.01, 0.04, 0.1, 0.02}},
        // Over the step cap the whole steps left are dropped, not carried into the next frame.
        FrameTimeCase{"cap", std::nullopt, 1.0, 3, {0.0, 0.1, 0.02}, {0, 3, 1}, {0.0, 0.1, 0.02}},
        // Fixed frame time: the clock is not read, the first frame counts too, the pattern is exact.
        FrameTimeCase{"fixed 60 fps",
                      1.0 / 60.0,
                      0.1,
                      8,
                      {5, 5, 5, 5, 5, 5, 5},
                      {0, 1, 1, 1, 1, 1, 0},
                      {1 / 60.0, 1 / 60.0, 1 / 60.0, 1 / 60.0, 1 / 60.0, 1 / 60.0, 1 / 60.0}},
        // A fixed frame longer than the cap allows still runs every step it needs.
        FrameTimeCase{"fixed long frames", 0.25, 0.1, 8, {0, 0}, {12, 13}, {0.25, 0.25}},
        // A clock that goes backwards gives a zero frame.
        FrameTimeCase{
            "clock backwards", std::nullopt, 0.1, 8, {0.0, -1.0, 0.02}, {0, 0, 1}, {0.0, 0.0, 0.02}}),
    [](const ::testing::TestParamInfo<FrameTimeCase>& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

class EngineLoop : public EngineFixture {};

// One frame with one physics step: every stage in its place.
FrameSequence everyFrame(std::vector<std::string>* events) {
    for (;;) {
        co_await tavo::platform::nextFrame();
        events->push_back("sequence");
    }
}
FrameSequence atEndOfFrame(std::vector<std::string>* events) {
    for (;;) {
        co_await tavo::platform::endOfFrame();
        events->push_back("end of frame");
    }
}

TEST_F(EngineLoop, OneFrameRunsItsStagesInOrder) {
    const SceneObject zone = world().create("Zone");
    auto* hooked = world().addBehaviour<Hooked>(zone);
    hooked->onFixed = [this](Hooked&) { events.push_back("fixed"); };
    hooked->onUpdate = [this](Hooked&) { events.push_back("update"); };
    hooked->onTrigger = [this](Hooked&, SceneObject) { events.push_back("trigger"); };
    const SceneObject ring = world().create("Ring");
    world().add<tavo::platform::Collider>(zone)->trigger = true;
    world().add<tavo::platform::Collider>(zone)->parts.push_back({});
    world().run(zone, everyFrame(&events));
    world().run(zone, atEndOfFrame(&events));
    engine->addFrameHook("ads", [this] { events.push_back("hook ads"); });
    engine->addFrameHook("web", [this] { events.push_back("hook web"); });
    engine->setRenderHook([this](World&) { events.push_back("render"); });
    world().addBehaviour<Recorder>(world().create("Late"));  // awoken now, started in the frame

    frame(0.0);  // sets the clock's starting point
    events.clear();
    physics.queueTriggerEnter(zone, ring);
    frame(0.02);
    EXPECT_EQ(events,
              (std::vector<std::string>{"fixed", "Late.fixed", "trigger", "update", "Late.update", "hook ads",
                                        "hook web", "sequence", "render", "end of frame"}));
}

TEST_F(EngineLoop, StartRunsInTheFrameAfterCreationAndOnlyWhileActive) {
    const SceneObject a = world().create("A");
    world().addBehaviour<Recorder>(a);
    const SceneObject hidden = world().create("Hidden");
    world().setActive(hidden, false);
    world().addBehaviour<Recorder>(hidden);
    EXPECT_EQ(events, std::vector<std::string>{"A.awake"});

    frame(0.0);
    EXPECT_EQ(events, (std::vector<std::string>{"A.awake", "A.start", "A.update"}));
    events.clear();
    world().setActive(hidden, true);  // awake at activation, start in the next frame
    EXPECT_EQ(events, std::vector<std::string>{"Hidden.awake"});
    frame(0.0);
    EXPECT_EQ(events,
              (std::vector<std::string>{"Hidden.awake", "Hidden.start", "A.update", "Hidden.update"}));
}

TEST_F(EngineLoop, DestroyDuringAPassSkipsTheDestroyedAndFlushesAtTheEnd) {
    const SceneObject a = world().create("A");
    const SceneObject b = world().create("B");
    const SceneObject bChild = world().create("BChild", b);
    const SceneObject c = world().create("C");
    auto* killer = world().addBehaviour<Hooked>(a);
    world().addBehaviour<Recorder>(a);
    world().addBehaviour<Recorder>(b);
    world().addBehaviour<Recorder>(bChild);
    world().addBehaviour<Recorder>(c);
    SceneObject spawned;
    bool bExistedAfterDestroy = false;
    killer->onUpdate = [&](Hooked& self) {
        self.world().destroy(b);
        self.world().destroy(self.sceneObject());  // itself, in the middle of its own call
        bExistedAfterDestroy = self.world().exists(b);
        spawned = self.world().create("Spawned");
        self.world().addBehaviour<Recorder>(spawned);
        self.onUpdate = nullptr;
    };
    frame(0.0);
    EXPECT_TRUE(bExistedAfterDestroy);  // marked, not gone, until the flush
    EXPECT_EQ(events, (std::vector<std::string>{"A.awake", "B.awake", "BChild.awake", "C.awake", "A.start",
                                                "B.start", "BChild.start", "C.start", "Spawned.awake",
                                                "C.update", "B.destroy", "BChild.destroy", "A.destroy"}));
    EXPECT_FALSE(world().exists(a));
    EXPECT_FALSE(world().exists(b));
    EXPECT_FALSE(world().exists(bChild));
    EXPECT_TRUE(world().exists(c));
    events.clear();
    frame(0.0);
    EXPECT_EQ(events, (std::vector<std::string>{"Spawned.start", "C.update", "Spawned.update"}));
}

// A local whose destructor shows that the sequence's frame was destroyed.
struct Flag {
    bool* set;
    ~Flag() { *set = true; }
};

FrameSequence waitThenMark(double seconds, bool* resumed, bool* frameDestroyed) {
    Flag flag{frameDestroyed};
    co_await tavo::platform::waitSeconds(seconds);
    *resumed = true;
}

TEST_F(EngineLoop, ASequenceIsCancelledWithItsOwnerWhileItWaits) {
    EngineConfig config;
    config.fixedFrameTime = 0.1;
    makeEngine(config);
    const SceneObject owner = world().create("Owner");
    const SceneObject other = world().create("Other");
    bool ownerResumed = false, ownerFrameGone = false, otherResumed = false, otherFrameGone = false;
    world().run(owner, waitThenMark(0.5, &ownerResumed, &ownerFrameGone));
    world().run(other, waitThenMark(0.5, &otherResumed, &otherFrameGone));
    EXPECT_EQ(engine->scheduler().size(), 2u);

    frame();
    world().destroy(owner);
    EXPECT_FALSE(ownerFrameGone);  // marked only: still waiting
    frame();                       // the destroy flush cancels it
    EXPECT_TRUE(ownerFrameGone);
    EXPECT_FALSE(ownerResumed);
    EXPECT_EQ(engine->scheduler().size(), 1u);
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_FALSE(ownerResumed);
    EXPECT_TRUE(otherResumed);
    EXPECT_TRUE(otherFrameGone);
    EXPECT_EQ(world().run(owner, waitThenMark(0.5, &ownerResumed, &ownerFrameGone)),
              0u);  // gone: not started
}

TEST_F(EngineLoop, ASceneLoadRequestedTwiceInAFrameLoadsTheLastOnce) {
    writeScene("Menu", R"({"objects": [{"name": "Menu", "behaviours": [{"type": "Recorder"}]}]})");
    writeScene("First", R"({"objects": [{"name": "First", "behaviours": [{"type": "Recorder"}]}]})");
    writeScene("Second", R"({"objects": [{"name": "Second", "behaviours": [{"type": "Recorder"}]}]})");
    ASSERT_TRUE(engine->loadScene("Menu"));
    const SceneObject asker = world().create("Asker");
    world().keepAcrossLoads(asker);
    world().addBehaviour<Hooked>(asker)->onUpdate = [](Hooked& self) {
        self.world().loadScene("First");
        self.world().loadScene("Second");
        self.onUpdate = nullptr;
    };
    frame(0.0);
    EXPECT_EQ(events, (std::vector<std::string>{"Menu.awake", "Menu.start", "Menu.update", "Menu.destroy",
                                                "Second.awake"}));
    EXPECT_EQ(world().sceneName(), "Second");
    EXPECT_FALSE(world().hasPendingLoad());
    events.clear();
    frame(0.0);
    EXPECT_EQ(events, (std::vector<std::string>{"Second.start", "Second.update"}));
    EXPECT_TRUE(world().exists(asker));
}

TEST_F(EngineLoop, ObjectsKeptAcrossLoadsSurviveAndEverythingElseLeaves) {
    writeScene("Menu", R"({"objects": [
        {"name": "Boot", "keep": true, "behaviours": [{"type": "Recorder"}],
         "children": [{"name": "BootChild", "behaviours": [{"type": "Recorder"}]}]},
        {"name": "Title", "behaviours": [{"type": "Recorder"}]}]})");
    writeScene("Game", R"({"objects": [{"name": "Board", "behaviours": [{"type": "Recorder"}]}]})");
    ASSERT_TRUE(engine->loadScene("Menu"));
    frame(0.0);
    const SceneObject boot = world().find("Boot");
    const SceneObject title = world().find("Title");
    const SceneObject codeKept = world().create("Manager");
    world().keepAcrossLoads(world().create("Deep", codeKept));  // keeping a child keeps its root
    events.clear();

    world().loadScene("Game");
    frame(0.0);
    EXPECT_TRUE(world().exists(boot));
    EXPECT_TRUE(world().exists(world().find("Boot/BootChild")));
    EXPECT_TRUE(world().exists(codeKept));
    EXPECT_FALSE(world().exists(title));
    EXPECT_EQ(events, (std::vector<std::string>{"Boot.update", "BootChild.update", "Title.update",
                                                "Title.destroy", "Board.awake"}));
    events.clear();
    frame(0.0);
    EXPECT_EQ(events,
              (std::vector<std::string>{"Board.start", "Boot.update", "BootChild.update", "Board.update"}));

    // Back to the menu: its kept object is built again, next to the survivor.
    world().loadScene("Menu");
    frame(0.0);
    // The old and the new Boot (each with its child), Manager and Deep, the new Title; Board has left.
    EXPECT_EQ(world().findAllWithTag("Untagged").size(), 7u);
    int boots = 0;
    for (SceneObject r : world().roots()) boots += world().name(r) == "Boot";
    EXPECT_EQ(boots, 2);
}

TEST_F(EngineLoop, AFailedSceneLoadKeepsTheCurrentScene) {
    writeScene("Menu", R"({"objects": [{"name": "Title"}]})");
    writeScene("Broken", R"({"objects": [{"name": "X", "behaviours": [{"type": "Nope"}]}]})");
    ASSERT_TRUE(engine->loadScene("Menu"));
    world().loadScene("Broken");
    frame(0.0);
    EXPECT_TRUE(world().exists(world().find("Title")));
    EXPECT_EQ(world().sceneName(), "Menu");
    EXPECT_EQ(log.errors(), std::vector<std::string>{
                                "Scene \"Broken\" not loaded: " + (assets / "scenes/Broken.json").string() +
                                ": objects[0].behaviours[0].type: no behaviour type \"Nope\""});
    log.clear();
    world().loadScene("Missing");
    frame(0.0);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(log.errors()[0].rfind("Scene \"Missing\" not loaded: " +
                                        (assets / "scenes/Missing.json").string() + ": cannot be read",
                                    0),
              0u);
}

class Thrower : public tavo::platform::Behaviour {
  public:
    tavo::platform::Ref<tavo::platform::TextWidget> label;
    void update() override { label->setText("x"); }
    void fixedUpdate() override { throw 42; }
};

TEST_F(EngineLoop, AnExceptionFromABehaviourOrHookIsLoggedAndTheFrameGoesOn) {
    const SceneObject o = world().create("Panel");
    world().addBehaviour<Thrower>(o);
    world().addBehaviour<Recorder>(o);
    engine->addFrameHook("web", [] { throw std::runtime_error("socket closed"); });
    frame(0.0);
    frame(0.02);
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{"Thrower on \"Panel\": update failed: a reference that was never set",
                                        "Frame hook \"web\" failed: socket closed",
                                        "Thrower on \"Panel\": fixedUpdate failed",
                                        "Thrower on \"Panel\": update failed: a reference that was never set",
                                        "Frame hook \"web\" failed: socket closed"}));
    EXPECT_EQ(std::count(events.begin(), events.end(), "Panel.update"), 2);
}

}  // namespace

// A seconds wait begun in a behaviour's update counts from that frame's time, not from the previous
// frame's: two seconds at 50 frames a second are 100 frames, and a slow frame just before the wait began
// does not shorten it.
FrameSequence waitAndCount(double seconds, const World* world, std::uint64_t* frameAtEnd) {
    co_await tavo::platform::waitSeconds(seconds);
    *frameAtEnd = world->time().frameCount;
}

TEST_F(EngineLoop, ASecondsWaitCountsFromTheFrameThatBeganIt) {
    struct Case {
        const char* name;
        std::vector<double> before;  // frame lengths before the frame that begins the wait
    };
    const Case cases[] = {
        {"steady 50 fps", {0.02, 0.02, 0.02}},
        {"a slow frame just before", {0.02, 0.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeEngine();
        frame(0.0);  // the clock's first reading
        for (double dt : c.before) frame(dt);
        std::uint64_t begunAt = 0, endedAt = 0;
        const SceneObject o = world().create("Waiter");
        auto* hooked = world().addBehaviour<Hooked>(o);
        hooked->onUpdate = [&](Hooked& self) {
            if (begunAt == 0) {
                begunAt = self.world().time().frameCount;
                self.world().run(self.sceneObject(), waitAndCount(2.0, &self.world(), &endedAt));
            }
        };
        for (int i = 0; i < 200 && endedAt == 0; ++i) frame(0.02);
        ASSERT_GT(begunAt, 0u);
        EXPECT_EQ(endedAt - begunAt, 100u);
    }
}
