// Every level template is solved by the autoplay bot, headless, with the real physics, through the real
// input path, within a bounded game time; left alone, no level gives up a ring.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Autoplay.h"
#include "GameManager.h"
#include "support/GameFixture.h"

namespace {

using testsupport::GameFixture;

constexpr double kLimitSeconds = 120.0;
constexpr double kFrame = 1.0 / 60.0;

class LevelSolveTest : public GameFixture {
  protected:
    // Plays level `index` from its start; answers the game time the bot took until the completion panel
    // showed, or a negative number when it did not within the limit.
    double solve(int index) {
        engine.reset();
        useBullet();
        prefs.setInt("Level", index);
        startEngine("Game");

        // Left alone, the level keeps its rings: they only get out through play.
        runFor(3.0, kFrame);
        const tavo::platform::Vec3 centre = world().worldPosition(world().findWithTag("Level"));
        for (tavo::platform::SceneObject ring : levelRings())
            EXPECT_LT((world().worldPosition(ring) - centre).length(), 2.9f)
                << world().name(ring) << " got out";
        EXPECT_EQ(game::GameManager::instance->RingLeft, 0);

        game::AutoplayInput bot(world());
        engine->setInputSource(&bot);
        const tavo::platform::SceneObject panel = object("Canvas/GameComplete");
        const double start = world().time().time;
        double took = -1.0;
        while (world().time().time - start < kLimitSeconds) {
            frame(kFrame);
            if (world().activeInHierarchy(panel)) {
                took = world().time().time - start;
                break;
            }
        }
        engine->setInputSource(&input);
        return took;
    }
};

TEST_F(LevelSolveTest, TheBotSolvesEveryLevel) {
    startEngine("Game");
    const std::size_t count = game::GameManager::instance->GameLevels.size();
    ASSERT_GE(count, 30u);
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("level index " + std::to_string(i));
        const double took = solve(static_cast<int>(i));
        EXPECT_GE(took, 0.0) << "not solved within " << kLimitSeconds << " s";
        EXPECT_EQ(storedLevel(), static_cast<int>(i) + 1);
        RecordProperty("level" + std::to_string(i + 1) + "_seconds", std::to_string(took));
    }
}

// Dragging straight down as fast as the drag turns (180 degrees a second, either way) flings rings about:
// none may leave the playfield or stay outside the body without reaching the collector.
TEST_F(LevelSolveTest, AtTheFastestDragNoRingIsLost) {
    startEngine("Game");
    const std::size_t count = game::GameManager::instance->GameLevels.size();
    for (std::size_t i = 0; i < count; ++i) {
        for (const float side : {-0.01f, 0.01f}) {  // the sign of the tiny sideways part picks the way
            SCOPED_TRACE("level index " + std::to_string(i) +
                         (side < 0 ? " clockwise" : " counter-clockwise"));
            engine.reset();
            useBullet();
            prefs.setInt("Level", static_cast<int>(i));
            startEngine("Game");
            frame(kFrame);
            const std::size_t rings = levelRings().size();
            float x = 360, y = 300;
            input.press(x, y);
            for (int f = 0; f < 60 * 10; ++f) {
                x += side;
                y += 3;
                if (y > 1000) {  // a new stroke from the top
                    input.release(x, y);
                    y = 300;
                    input.press(x, y);
                } else {
                    input.move(x, y);
                }
                frame(kFrame);
                for (tavo::platform::SceneObject ring : levelRings()) {
                    const tavo::platform::Vec3 p = world().worldPosition(ring);
                    ASSERT_TRUE(std::fabs(p.x) < 3.6f && p.y < 6.4f && p.y > -5.2f)
                        << world().name(ring) << " left the playfield at " << p.x << ", " << p.y;
                }
            }
            input.release(x, y);
            runFor(3.0, kFrame);  // whatever is out of the body gets to the collector
            const tavo::platform::Vec3 centre = world().worldPosition(world().findWithTag("Level"));
            for (tavo::platform::SceneObject ring : levelRings())
                EXPECT_LT((world().worldPosition(ring) - centre).length(), 2.9f)
                    << world().name(ring) << " is stuck";
            EXPECT_EQ(static_cast<std::size_t>(game::GameManager::instance->RingLeft) + levelRings().size(),
                      rings);
        }
    }
}

// The whole loop as a player sees it: the bot presses play in the menu, solves level after level and
// presses continue, all through pointer events.
class BotPlayTest : public GameFixture {};

TEST_F(BotPlayTest, FromTheMenuThroughSeveralLevels) {
    useBullet();
    startEngine("Menu");
    game::AutoplayInput bot(world());
    engine->setInputSource(&bot);
    while (world().time().time < 90.0 && bot.bot().levelsCompleted() < 4) frame(kFrame);
    EXPECT_EQ(bot.bot().levelsCompleted(), 4u);
    EXPECT_EQ(storedLevel(), 4);
    EXPECT_EQ(bot.bot().playClicks(), 1u);
    EXPECT_EQ(bot.bot().continueClicks(), 3u);
    engine->setInputSource(&input);
}

}  // namespace
