#include <gtest/gtest.h>

#include <functional>

#include "platform/render/RenderTestSupport.h"
#include "tavo/render/InputPump.h"

namespace rendertest {
namespace {

using tavo::platform::InputState;
using tavo::platform::Key;

// What the game sees at the end of one frame.
struct Seen {
    bool pressed;
    bool released;
    bool held;
    float x;
    float y;
    bool escape;
};

struct Frame {
    std::function<void()> events;  // pushed before the frame's pump
    Seen seen;
};

struct Case {
    const char* name;
    std::vector<Frame> frames;
};

constexpr auto Down = PointerAction::Down;
constexpr auto Move = PointerAction::Move;
constexpr auto Up = PointerAction::Up;
const std::function<void()> nothing = [] {};

class InputPumpTest : public RenderTest {};

TEST_F(InputPumpTest, FramesOfSyntheticEventsGiveOnePointerAndHeldKeys) {
    const Case cases[] = {
        {"mouse down and up within one frame: held for that frame, released in the next",
         {{[] {
               pushMouse(Down, 100, 200);
               pushMouse(Up, 110, 210);
           },
           {true, false, true, 110, 210, false}},
          {nothing, {false, true, false, 110, 210, false}},
          {nothing, {false, false, false, 110, 210, false}}}},
        {"a finger tap within one frame, then a press in the next frame",
         {{[] {
               pushFinger(Down, 0.5f, 0.5f);
               pushFinger(Up, 0.5f, 0.5f);
           },
           {true, false, true, 360, 640, false}},
          {[] { pushMouse(Down, 10, 20); }, {true, true, true, 10, 20, false}},
          {[] { pushMouse(Up, 10, 20); }, {false, true, false, 10, 20, false}}}},
        {"a tap of Escape within one frame is held for that frame",
         {{[] {
               pushKey(Key::Escape, true);
               pushKey(Key::Escape, false);
           },
           {false, false, false, 0, 0, true}},
          {nothing, {false, false, false, 0, 0, false}}}},
        {"mouse press, drag, release",
         {{[] { pushMouse(Down, 100, 200); }, {true, false, true, 100, 200, false}},
          {[] { pushMouse(Move, 300, 250); }, {false, false, true, 300, 250, false}},
          {nothing, {false, false, true, 300, 250, false}},
          {[] { pushMouse(Up, 310, 260); }, {false, true, false, 310, 260, false}}}},
        {"touch with SDL's emulated mouse counts once",
         {{[] {
               pushFinger(Down, 0.25f, 0.75f);
               pushMouse(Down, 180, 960, true);
           },
           {true, false, true, 180, 960, false}},
          {[] { pushFinger(Up, 0.25f, 0.75f); }, {false, true, false, 180, 960, false}},
          // the emulated mouse's own events, arriving late, add no second tap
          {[] {
               pushMouse(Move, 500, 500, true);
               pushMouse(Up, 180, 960, true);
           },
           {false, false, false, 180, 960, false}},
          {[] {
               pushMouse(Down, 180, 960, true);
               pushMouse(Up, 180, 960, true);
           },
           {false, false, false, 180, 960, false}}}},
        {"mouse with SDL's emulated touch counts once",
         {{[] {
               pushMouse(Down, 50, 60);
               pushFinger(Down, 0.9f, 0.9f, 1, true);
           },
           {true, false, true, 50, 60, false}},
          {[] {
               pushFinger(Move, 0.9f, 0.1f, 1, true);
               pushMouse(Up, 55, 65);
               pushFinger(Up, 0.9f, 0.1f, 1, true);
           },
           {false, true, false, 55, 65, false}}}},
        {"only the first finger is the pointer",
         {{[] {
               pushFinger(Down, 0.5f, 0.5f, 1);
               pushFinger(Down, 0.1f, 0.1f, 2);
           },
           {true, false, true, 360, 640, false}},
          {[] {
               pushFinger(Move, 0.0f, 0.0f, 2);
               pushFinger(Up, 0.0f, 0.0f, 2);
           },
           {false, false, true, 360, 640, false}},
          {[] { pushFinger(Move, 0.5f, 0.25f, 1); }, {false, false, true, 360, 320, false}},
          {[] { pushFinger(Up, 0.5f, 0.25f, 1); }, {false, true, false, 360, 320, false}}}},
        {"a mouse press while a finger holds the pointer is ignored",
         {{[] {
               pushFinger(Down, 0.5f, 0.5f, 1);
               pushMouse(Down, 10, 10);
               pushMouse(Up, 10, 10);
           },
           {true, false, true, 360, 640, false}}}},
        {"hover moves the pointer without a press",
         {{[] { pushMouse(Move, 40, 40); }, {false, false, false, 40, 40, false}}}},
        {"Escape held across frames, repeats change nothing",
         {{[] { pushKey(Key::Escape, true); }, {false, false, false, 0, 0, true}},
          {nothing, {false, false, false, 0, 0, true}},
          {[] { pushKey(Key::Escape, true, true); }, {false, false, false, 0, 0, true}},
          {[] { pushKey(Key::Escape, false); }, {false, false, false, 0, 0, false}},
          {[] { pushKey(Key::Escape, false, true); }, {false, false, false, 0, 0, false}}}},
        {"losing focus releases the pointer and the keys",
         {{[] {
               pushKey(Key::Escape, true);
               pushMouse(Down, 5, 6);
           },
           {true, false, true, 5, 6, true}},
          {[] { pushFocusLost(); }, {false, true, false, 5, 6, false}},
          {[] { pushMouse(Up, 5, 6); }, {false, false, false, 5, 6, false}}}},
        {"a resized window maps fingers by its new size",
         {{[] {
               pushWindowResized(360, 640);
               pushFinger(Down, 0.5f, 0.5f);
           },
           {true, false, true, 180, 320, false}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SdlInputPump pump(720, 1280);
        InputState state;
        pump.pump(state);  // drains whatever an earlier case left
        state = InputState{};
        for (size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "frame " << i);
            c.frames[i].events();
            pump.pump(state);
            const Seen& want = c.frames[i].seen;
            EXPECT_EQ(state.pointerPressedThisFrame, want.pressed);
            EXPECT_EQ(state.pointerReleasedThisFrame, want.released);
            EXPECT_EQ(state.pointerHeld, want.held);
            EXPECT_FLOAT_EQ(state.pointerX, want.x);
            EXPECT_FLOAT_EQ(state.pointerY, want.y);
            EXPECT_EQ(state.keyHeld(Key::Escape), want.escape);
        }
        EXPECT_FALSE(pump.quitRequested());
    }
}

TEST_F(InputPumpTest, QuitEventAsksToQuit) {
    SdlInputPump pump(720, 1280);
    InputState state;
    pump.pump(state);
    EXPECT_FALSE(pump.quitRequested());
    ASSERT_TRUE(pushQuit());
    pump.pump(state);
    EXPECT_TRUE(pump.quitRequested());
}

}  // namespace
}  // namespace rendertest
