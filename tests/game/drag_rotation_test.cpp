// The drag rotation of the level body (Rotating, Example) through the real input path, the menu's spinning
// decoration, and the bot's movement directions under both drag laws.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DragRotation.h"
#include "GameBehaviours.h"
#include "Solver.h"
#include "support/EngineFixture.h"

namespace {

using tavo::platform::InputEvent;
using testsupport::EngineFixture;

float turnOf(const tavo::platform::Quat& q) {
    return 2.0f * std::atan2(q.z, q.w) * tavo::platform::kRadToDeg;
}

class DragTest : public EngineFixture {
  protected:
    DragTest() { game::registerBehaviours(registry); }

    void load(const std::string& behaviour) {
        writeScene("Drag", R"({"objects": [{"name": "Body", "body": {"type": "kinematic"},
            "collider": {"type": "box", "size": [1, 1]}, "behaviours": [{"type": ")" +
                               behaviour + R"("}]}]})");
        ASSERT_TRUE(engine->loadScene("Drag"));
        body = world().find("Body");
        frame(0.0);  // start(); the first clocked frame only sets the time origin
    }
    float angle() { return turnOf(world().worldRotation(body)); }

    tavo::platform::SceneObject body;
};

struct Frame {
    double dt;
    std::vector<InputEvent> events;
};
InputEvent down(float x, float y) {
    return {InputEvent::Type::PointerDown, x, y, tavo::platform::Key::Escape};
}
InputEvent move(float x, float y) {
    return {InputEvent::Type::PointerMove, x, y, tavo::platform::Key::Escape};
}
InputEvent up(float x, float y) {
    return {InputEvent::Type::PointerUp, x, y, tavo::platform::Key::Escape};
}

struct DragCase {
    const char* name;
    const char* behaviour;
    std::vector<Frame> frames;
    std::vector<float> turns;  // degrees turned in each frame
};

// One physics step per 0.02 s frame. Rotating turns a * 57.29578 * 0.02 degrees per step (a the direction
// in radians): 1.8 to the right, 3.6 straight down; Example 1.2 * 61 * a * 0.02: 2.2996 to the right.
// Window pixels: 720x1280, y down; viewport y up.
const std::vector<DragCase> kDragCases = {
    {"holding still turns nothing",
     "Rotating",
     {{0.02, {down(360, 640)}}, {0.02, {}}, {0.02, {}}},
     {0, 0, 0}},
    {"the press step measures from the press itself",
     "Rotating",
     {{0.02, {down(100, 640), move(300, 640)}}, {0.02, {}}},
     {0, 0}},
    {"slow movement to the right",
     "Rotating",
     {{0.02, {down(360, 640)}}, {0.02, {move(361, 640)}}, {0.02, {move(362, 640)}}},
     {0, 1.8f, 1.8f}},
    {"fast movement to the right turns as much",
     "Rotating",
     {{0.02, {down(10, 640)}}, {0.02, {move(360, 640)}}, {0.02, {move(710, 640)}}},
     {0, 1.8f, 1.8f}},
    {"movement to the left", "Rotating", {{0.02, {down(360, 640)}}, {0.02, {move(300, 640)}}}, {0, -1.8f}},
    {"straight up", "Rotating", {{0.02, {down(360, 640)}}, {0.02, {move(360, 100)}}}, {0, 0}},
    {"straight down with dx -0 turns by -pi",
     "Rotating",
     {{0.02, {down(0.0f, 100)}}, {0.02, {move(-0.0f, 600)}}},
     {0, -3.6f}},
    {"straight down with dx +0 turns by +pi",
     "Rotating",
     {{0.02, {down(-0.0f, 100)}}, {0.02, {move(0.0f, 600)}}},
     {0, 3.6f}},
    {"released: nothing turns",
     "Rotating",
     {{0.02, {down(360, 640)}}, {0.02, {move(400, 640), up(400, 640)}}, {0.02, {move(500, 640)}}},
     {0, 0, 0}},
    // The previous drag ended at x = 400; the press at x = 600 falls in a frame without a physics step, so
    // the next step measures from 400 to 590: to the right, although the pointer moved left since the press.
    {"a press in a frame without a physics step measures from the previous drag",
     "Rotating",
     {{0.02, {down(360, 640)}},
      {0.02, {move(400, 640)}},
      {0.02, {up(400, 640)}},
      {0.005, {down(600, 640)}},
      {0.02, {move(590, 640)}}},
     {0, 1.8f, 0, 0, 1.8f}},
    {"Example's gain to the right",
     "Example",
     {{0.02, {down(360, 640)}}, {0.02, {move(361, 640)}}, {0.02, {move(500, 640)}}},
     {0, 2.2996f, 2.2996f}},
    {"Example's gain to the left",
     "Example",
     {{0.02, {down(360, 640)}}, {0.02, {move(200, 640)}}},
     {0, -2.2996f}},
};

TEST_F(DragTest, EdgeCasesOfTheDragStep) {
    for (const DragCase& c : kDragCases) {
        SCOPED_TRACE(c.name);
        makeEngine();
        load(c.behaviour);
        std::vector<float> turns;
        for (const Frame& f : c.frames) {
            const float before = angle();
            for (const InputEvent& e : f.events) input.push(e);
            frame(f.dt);
            turns.push_back(angle() - before);
        }
        ASSERT_EQ(turns.size(), c.turns.size());
        for (std::size_t i = 0; i < turns.size(); ++i)
            EXPECT_NEAR(turns[i], c.turns[i], 1e-3f) << "frame " << i;
    }
}

TEST_F(DragTest, TheGainVectorIsSetAtStartWhateverTheSceneSays) {
    writeScene("Drag", R"({"objects": [{"name": "Body", "body": {"type": "kinematic"},
        "collider": {"type": "box", "size": [1, 1]},
        "behaviours": [{"type": "Example", "m_EulerAngleVelocity": [0, 0, 5], "speed": 3}]}]})");
    ASSERT_TRUE(engine->loadScene("Drag"));
    body = world().find("Body");
    frame(0.0);
    const auto* drag = world().get<game::Example>(body);
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->m_EulerAngleVelocity, (tavo::platform::Vec3{0, 0, 1.2f}));
    EXPECT_EQ(drag->speed, 3.0f);
}

// 30 degrees per second about the object's own z axis, at any frame rate.
TEST_F(DragTest, MenuRotateTurnsAtItsRateWhateverTheFrameRate) {
    for (const double dt : {1.0 / 60.0, 1.0 / 144.0, 1.0 / 24.0, 0.1}) {
        SCOPED_TRACE(dt);
        makeEngine();
        writeScene("Spin", R"({"objects": [{"name": "Deco", "rotation": [0, 0, 10],
            "behaviours": [{"type": "MenuRotate", "RotateAmount": [0, 0, 30]}]}]})");
        ASSERT_TRUE(engine->loadScene("Spin"));
        frame(0.0);
        const int frames = static_cast<int>(std::lround(2.0 / dt));
        for (int i = 0; i < frames; ++i) frame(dt);
        EXPECT_NEAR(world().localEulerAngles(world().find("Deco")).z, 70.0f, 0.05f);
    }
}

// The bot asks for a turn rate through a movement direction; the drag step turns at that rate (up to the
// drag's reach, 180 degrees per second times the gain).
TEST(BotDirections, TurnAtTheRateAskedUnderBothDragLaws) {
    struct Law {
        const char* name;
        tavo::platform::Vec3 gain;
        float k;
    };
    for (const Law& law :
         {Law{"Rotating", {0, 0, 1}, game::Rotating::K}, Law{"Example", {0, 0, 1.2f}, game::Example::K}}) {
        const float perRadian = law.gain.z * law.k;
        for (const float rate : {-500.0f, -120.0f, -1.0f, 0.0f, 45.0f, 90.0f, 150.0f, 500.0f}) {
            SCOPED_TRACE(std::string(law.name) + " at " + std::to_string(rate));
            const tavo::platform::Vec2 d = game::directionForTurnRate(rate, perRadian);
            // Screen pixels (y down) to viewport (y up).
            const tavo::platform::Vec3 end{d.x * 0.01f, -d.y * 0.01f, 0};
            const float turn = game::dragTurn({}, end, law.gain, law.k, 0.02f).z / 0.02f;
            const float reach = (180.0f - 0.01f * game::Rotating::K) * law.gain.z * law.k / game::Rotating::K;
            EXPECT_NEAR(turn, std::clamp(rate, -reach, reach), 0.05f);
        }
    }
}

}  // namespace
