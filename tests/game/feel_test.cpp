// What makes the level pleasant to play, over the real scene data (stub physics unless said): the rewarded
// hint, the restart button, the collected rings' feedback, the first level's drag tutorial, the win
// fanfare and the one-time "every level cleared" screen.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Feedback.h"
#include "GameManager.h"
#include "Hints.h"
#include "support/GameFixture.h"
#include "tavo/TAVOManager.h"

namespace {

using tavo::platform::SceneObject;
using testsupport::GameFixture;

class FeelTest : public GameFixture {
  protected:
    game::GameManager& manager() { return *game::GameManager::instance; }
    game::HintButton& hint() { return *world().get<game::HintButton>(object("Hint")); }
    int reports(const std::string& name) {
        int n = 0;
        for (const std::string& r : reportedNames()) n += r == name;
        return n;
    }
    std::size_t rewardedShows() { return ads.admob().calls().count("rewarded.show"); }
    void loadRewarded() {
        tavo::TAVOManager::loadAdvertmentIfNot(std::string("gethint_rv"), {}, nullptr);
        ads.deliverPending();
        ASSERT_TRUE(ads.admob().raise(tavo::platform::AdFormat::Rewarded, "rv-1",
                                      tavo::platform::AdmobEvent::Loaded));
        ads.deliverPending();
    }
};

// No video ready: the button says so for a moment and nothing else happens.
TEST_F(FeelTest, TheHintWithoutAVideoSaysSoAndDoesNothingElse) {
    start();
    startEngine("Game");
    frame();
    EXPECT_EQ(text("Canvas/HintButton"), "Hint");
    const std::size_t callsBefore = ads.admob().calls().all().size();
    click("Canvas/HintButton");
    EXPECT_EQ(text("Canvas/HintButton"), "No video yet");
    EXPECT_EQ(ads.admob().calls().all().size(), callsBefore) << "no load, no show";
    EXPECT_FALSE(world().activeInHierarchy(object("HintArrow")));
    runFor(2.1);
    EXPECT_EQ(text("Canvas/HintButton"), "Hint");
}

// A ready video is shown through the facade; its reward shows the solver's drag for a few seconds; a
// finished video has the placement load the next one.
TEST_F(FeelTest, TheHintPlaysTheRewardedVideoAndItsRewardShowsTheSolversDrag) {
    start();
    useBullet();
    prefs.setInt("Level", 2);
    startEngine("Game");
    frame();
    loadRewarded();
    click("Canvas/HintButton");
    EXPECT_EQ(rewardedShows(), 1u);
    frame();
    EXPECT_FALSE(world().activeInHierarchy(object("HintArrow"))) << "nothing before the reward";

    ASSERT_TRUE(ads.admob().raise(tavo::platform::AdFormat::Rewarded, "rv-1",
                                  tavo::platform::AdmobEvent::EarnedReward));
    frame();
    frame();
    ASSERT_TRUE(hint().showing());
    const SceneObject arrow = object("HintArrow");
    EXPECT_TRUE(world().activeInHierarchy(arrow));
    // The arrow curves about the body's centre the way the solver's drag turns it (a right drag turns it
    // counter-clockwise), and the label says the drag and how far.
    const tavo::platform::Vec2 d = hint().direction();
    EXPECT_NEAR(std::hypot(d.x, d.y), 1.0f, 1e-3f);
    EXPECT_EQ(hint().sweep() > 0.0f, d.x >= 0.0f);
    const tavo::platform::Vec3 at = world().worldPosition(arrow);
    EXPECT_TRUE(world().activeInHierarchy(object("Canvas/HintLabel")));
    EXPECT_EQ(
        text("Canvas/HintLabel").rfind(d.x >= 0.0f ? "Drag right to turn it " : "Drag left to turn it ", 0),
        0u)
        << text("Canvas/HintLabel");
    const tavo::platform::Vec3 body = world().worldPosition(world().findWithTag("Level"));
    EXPECT_NEAR(at.x, body.x, 1e-4f);
    EXPECT_NEAR(at.y, body.y, 1e-4f);

    click("Canvas/HintButton");  // while it shows: nothing more
    EXPECT_EQ(rewardedShows(), 1u);

    const std::size_t loads = ads.admob().calls().count("rewarded.load");
    ASSERT_TRUE(
        ads.admob().raise(tavo::platform::AdFormat::Rewarded, "rv-1", tavo::platform::AdmobEvent::Closed));
    frame();
    EXPECT_GT(ads.admob().calls().count("rewarded.load"), loads) << "the next video is loaded";

    runFor(4.1);
    EXPECT_FALSE(hint().showing());
    EXPECT_FALSE(world().activeInHierarchy(arrow));
}

// Restart builds the level again in place: rings and counter back to the start, no new report to the SDK.
TEST_F(FeelTest, RestartBuildsTheLevelAgainAndReportsNothing) {
    prefs.setInt("Level", 8);  // a level of three rings
    startEngine("Game");
    frame();
    const std::vector<SceneObject> rings = levelRings();
    ASSERT_EQ(rings.size(), 3u);
    const SceneObject body = world().findWithTag("Level");
    enterCollector(rings[0]);
    frame();
    EXPECT_EQ(text("Canvas/RingCounter"), "1/3");
    const std::size_t reportsBefore = reportedNames().size();

    click("Canvas/RestartButton");
    frame();
    EXPECT_FALSE(world().exists(body));
    EXPECT_EQ(levelRings().size(), 3u);
    EXPECT_EQ(text("Canvas/RingCounter"), "0/3");
    EXPECT_EQ(manager().TotalRing, 3);
    EXPECT_EQ(manager().RingLeft, 0);
    EXPECT_EQ(world().name(manager().Level), "Level09");
    EXPECT_EQ(reportedNames().size(), reportsBefore) << "a restart reports nothing";
    EXPECT_EQ(reports("level8_enter"), 1);

    // The restarted level plays on to its win as usual.
    for (SceneObject ring : levelRings()) enterCollector(ring);
    frame();
    runFor(2.1);
    EXPECT_TRUE(world().activeInHierarchy(object("Canvas/GameComplete")));
    EXPECT_EQ(storedLevel(), 9);
}

// A restart empties the tray and starts the chime from its first pitch again.
TEST_F(FeelTest, RestartEmptiesTheTrayAndStartsTheChimeAgain) {
    prefs.setInt("Level", 8);  // a level of three rings
    startEngine("Game");
    frame();
    const auto trayPictures = [this] {
        int n = 0;
        for (SceneObject root : world().roots())
            n += world().name(root) == "CollectedRing" && !world().markedForDestroy(root);
        return n;
    };
    std::vector<SceneObject> rings = levelRings();
    enterCollector(rings[0]);
    frame();
    enterCollector(rings[1]);
    frame();
    const tavo::platform::SoundSource* chime = world().get<tavo::platform::SoundSource>(object("Collector"));
    const auto* collector = world().get<game::Collector>(object("Collector"));
    ASSERT_EQ(trayPictures(), 2);
    EXPECT_GT(chime->pitch, 1.0f);

    click("Canvas/RestartButton");
    frame();
    EXPECT_EQ(trayPictures(), 0);
    EXPECT_EQ(collector->collected(), 0);
    enterCollector(levelRings()[0]);
    frame();
    EXPECT_FLOAT_EQ(chime->pitch, 1.0f) << "the first ring after a restart sounds the first pitch";
    EXPECT_EQ(trayPictures(), 1);
    EXPECT_EQ(text("Canvas/RingCounter"), "1/3");
}

// Once the level is won, Hint and Restart are off: during the pause before the panel and on the panel, a
// press plays no video and builds nothing.
TEST_F(FeelTest, HintAndRestartAreOffOnceTheLevelIsWon) {
    start();
    startEngine("Game");
    frame();
    loadRewarded();
    const auto interactable = [this](const char* path) {
        return world().get<tavo::platform::Button>(object(path))->interactable;
    };
    EXPECT_TRUE(interactable("Canvas/HintButton"));
    EXPECT_TRUE(interactable("Canvas/RestartButton"));
    for (SceneObject ring : levelRings()) enterCollector(ring);
    frame();
    ASSERT_TRUE(manager().GameWin);
    const SceneObject body = manager().Level;
    for (const double wait : {0.5, 2.0}) {  // during the pause, then on the panel
        SCOPED_TRACE(wait);
        runFor(wait);
        EXPECT_FALSE(interactable("Canvas/HintButton"));
        EXPECT_FALSE(interactable("Canvas/RestartButton"));
        click("Canvas/HintButton");
        click("Canvas/RestartButton");
        hint().ShowHint();  // even when called directly
        EXPECT_EQ(rewardedShows(), 0u);
        EXPECT_TRUE(world().exists(body));
    }
    EXPECT_TRUE(world().activeInHierarchy(object("Canvas/GameComplete")));
}

// A collected ring drops into the collector's tray and stays; the counter and its icon beat; each ring's
// chime is higher than the one before; a win sounds the fanfare.
TEST_F(FeelTest, CollectedRingsStayInTheTrayTheCounterBeatsAndTheChimeRises) {
    prefs.setInt("Level", 8);  // a level of three rings
    startEngine("Game");
    frame();
    const std::vector<SceneObject> rings = levelRings();
    const tavo::platform::SoundSource* chime = world().get<tavo::platform::SoundSource>(object("Collector"));
    const auto* collector = world().get<game::Collector>(object("Collector"));
    std::vector<float> pitches;
    for (SceneObject ring : rings) {
        enterCollector(ring);
        frame();
        pitches.push_back(chime->pitch);
        frame();  // a frame into the beat
        EXPECT_GT(world().get<game::Pulse>(object("Canvas/RingCounter"))->growth(), 0.0f);
        EXPECT_GT(world().get<game::Pulse>(object("RingIcon"))->growth(), 0.0f);
    }
    EXPECT_EQ(collector->collected(), 3);
    ASSERT_EQ(pitches.size(), 3u);
    EXPECT_FLOAT_EQ(pitches[0], 1.0f);
    EXPECT_GT(pitches[1], pitches[0]);
    EXPECT_GT(pitches[2], pitches[1]);
    EXPECT_EQ(world().get<tavo::platform::SoundSource>(object("WinSound"))->plays(), 1u);

    runFor(1.0);
    // Three pictures at rest in the tray, side by side inside the collector's box.
    std::vector<SceneObject> pictures;
    for (SceneObject root : world().roots())
        if (world().name(root) == "CollectedRing") pictures.push_back(root);
    ASSERT_EQ(pictures.size(), 3u);
    const tavo::platform::Vec3 box = world().worldPosition(object("Collector"));
    for (SceneObject p : pictures) {
        const tavo::platform::Vec3 at = world().worldPosition(p);
        EXPECT_LT(std::fabs(at.x - box.x), 0.7f);
        EXPECT_LT(std::fabs(at.y - box.y), 0.5f);
        EXPECT_EQ(world().get<tavo::platform::RigidBody>(p), nullptr);
        EXPECT_NE(world().tag(p), "Ring");
    }
    EXPECT_EQ(world().get<game::Pulse>(object("Canvas/RingCounter"))->growth(), 0.0f) << "settled";
}

// The first level shows the drag until the first drag; other levels do not show it.
TEST_F(FeelTest, TheFirstLevelShowsTheDragUntilThePlayerDrags) {
    for (const int level : {0, 1}) {
        SCOPED_TRACE(level);
        engine.reset();
        prefs.setInt("Level", level);
        startEngine("Game");
        frame();
        frame();
        const SceneObject hand = object("DragHand");
        EXPECT_EQ(world().activeInHierarchy(hand), level == 0);
        EXPECT_EQ(world().activeInHierarchy(object("Canvas/DragLabel")), level == 0);
        if (level != 0) continue;
        EXPECT_EQ(text("Canvas/DragLabel"), "Drag to turn the maze");
        const tavo::platform::Vec3 before = world().worldPosition(hand);
        runFor(0.5);
        EXPECT_NE(world().worldPosition(hand).x, before.x) << "the hand moves";
        input.press(300, 700);
        frame();
        EXPECT_TRUE(world().activeInHierarchy(hand)) << "a press alone is no drag";
        input.move(340, 700);
        frame();
        input.release(340, 700);
        frame();
        EXPECT_FALSE(world().activeInHierarchy(hand));
        EXPECT_FALSE(world().activeInHierarchy(object("Canvas/DragLabel")));
    }
}

// The first win of the last template shows the "every level cleared" screen once; its OK closes it and the
// levels go on from the first.
TEST_F(FeelTest, EveryLevelClearedShowsOnceAfterTheLastLevel) {
    int last = 0;
    for (const int round : {0, 1}) {
        SCOPED_TRACE(round);
        engine.reset();
        startEngine("Game");
        frame();
        last = static_cast<int>(manager().GameLevels.size()) - 1;
        engine.reset();
        prefs.setInt("Level", last + round * (last + 1));
        startEngine("Game");
        frame();
        for (SceneObject ring : levelRings()) enterCollector(ring);
        frame();
        runFor(2.1);
        ASSERT_TRUE(world().activeInHierarchy(object("Canvas/GameComplete")));
        EXPECT_EQ(world().activeInHierarchy(object("Canvas/AllCleared")), round == 0);
        if (round == 0) {
            EXPECT_EQ(text("Canvas/AllCleared/Title"), "Every level cleared!");
            click("Canvas/AllCleared/OkButton");
            EXPECT_FALSE(world().activeInHierarchy(object("Canvas/AllCleared")));
            EXPECT_TRUE(world().activeInHierarchy(object("Canvas/GameComplete")));
        }
    }
    EXPECT_EQ(prefs.getInt("AllCleared", 0), 1);
}

}  // namespace
