// What makes the game feel finished, over the real scene data (stub physics unless said): the hint's
// curved arrow, the offer of help when stuck, the win's rating and its record, the menu's level map, the
// sound switch and the knock of a ring on a wall.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Feedback.h"
#include "GameManager.h"
#include "Hints.h"
#include "LevelMap.h"
#include "Progress.h"
#include "Sound.h"
#include "support/GameFixture.h"
#include "tavo/TAVOManager.h"

namespace {

using tavo::platform::SceneObject;
using testsupport::GameFixture;

class FinishTest : public GameFixture {
  protected:
    game::GameManager& manager() { return *game::GameManager::instance; }
    game::StuckOffer& offer() { return *world().get<game::StuckOffer>(object("Stuck")); }
    bool shown(const std::string& path) { return world().activeInHierarchy(object(path)); }
    void winNow() {
        for (SceneObject ring : levelRings()) enterCollector(ring);
        frame();
        runFor(2.1);
    }
};

// The arrow's outline: a run of quads along the arc, then the head whose tip lies at the end of the sweep.
TEST(CurvedArrow, SweepsFromTheTopTheWayAndAsFarAsAsked) {
    for (const float sweep : {90.0f, -90.0f, 30.0f, 300.0f}) {
        SCOPED_TRACE(sweep);
        const float r = 2.0f, w = 0.2f;
        const auto polygons = game::HintButton::curvedArrow(r, w, sweep);
        ASSERT_GE(polygons.size(), 2u);
        const tavo::platform::Vec2 tip = polygons.back()[2];
        const float end = (90.0f + sweep) * tavo::platform::kDegToRad;
        EXPECT_NEAR(tip.x, r * std::cos(end), 1e-3f);
        EXPECT_NEAR(tip.y, r * std::sin(end), 1e-3f);
        // The first piece starts at the top; every point of the body lies within its width of the circle.
        EXPECT_NEAR(polygons.front()[0].x, 0.0f, 1e-4f);
        EXPECT_GT(polygons.front()[0].y, 0.0f);
        for (std::size_t i = 0; i + 1 < polygons.size(); ++i)
            for (const tavo::platform::Vec2& p : polygons[i])
                EXPECT_NEAR(std::hypot(p.x, p.y), r, w * 0.5f + 1e-4f);
        // The body's second piece lies the way of the sweep (counter-clockwise: to the left of the top).
        EXPECT_EQ(polygons[0][2].x<0.0f, sweep> 0.0f);
    }
    EXPECT_TRUE(game::HintButton::curvedArrow(2.0f, 0.2f, 0.0f).empty());
}

// The hint's arrow and words follow the solver's turn: the sweep is the turn (clamped), the degrees are
// rounded to 15, the way agrees with the drag.
TEST_F(FinishTest, TheHintSaysTheTurnWithACurvedArrowAndHowFar) {
    start();
    useBullet();
    prefs.setInt("Level", 2);
    startEngine("Game");
    frame();
    game::HintButton& hint = *world().get<game::HintButton>(object("Hint"));
    hint.onAdRewarded(5, "gethint_rv");
    frame();
    frame();
    ASSERT_TRUE(hint.showing());
    const float turn = hint.turnBy();
    EXPECT_NEAR(std::abs(hint.sweep()),
                std::clamp(std::abs(turn), game::HintButton::MIN_SWEEP, game::HintButton::MAX_SWEEP), 1e-3f);
    const bool right = hint.direction().x >= 0.0f;
    EXPECT_EQ(hint.sweep() > 0.0f, right);
    const int degrees = std::max(15, static_cast<int>(std::lround(std::abs(turn) / 15.0f)) * 15);
    EXPECT_EQ(text("Canvas/HintLabel"), std::string(right ? "Drag right" : "Drag left") + " to turn it " +
                                            std::to_string(degrees) + "°");
    const tavo::platform::Shape* arrow = world().get<tavo::platform::Shape>(object("HintArrow/Arrow"));
    ASSERT_NE(arrow, nullptr);
    // Its tip at the end of the sweep (redrawn when the turn changes by 3 degrees or more).
    ASSERT_FALSE(arrow->polygons.empty());
    const tavo::platform::Vec2 tip = arrow->polygons.back()[2];
    EXPECT_NEAR(std::hypot(tip.x, tip.y), hint.Radius, 1e-3f);
    const float tipAngle = std::atan2(tip.y, tip.x) * tavo::platform::kRadToDeg;
    float off = std::fmod(tipAngle - (90.0f + hint.sweep()) + 720.0f, 360.0f);
    if (off > 180.0f) off -= 360.0f;
    EXPECT_LT(std::abs(off), 3.5f) << tipAngle << " for a sweep of " << hint.sweep();
    runFor(4.1);
    EXPECT_FALSE(shown("Canvas/HintLabel"));
}

// No progress for 20 s: Hint or Restart is offered; "Not now" starts the count again; a ring that leaves
// the body is progress and hides the offer; Restart from the offer rebuilds the level.
TEST_F(FinishTest, APlayerWithoutProgressForTwentySecondsIsOfferedHintOrRestart) {
    start();
    startEngine("Game");
    frame();
    EXPECT_FALSE(shown("Canvas/StuckOffer"));
    runFor(19.0);
    EXPECT_FALSE(offer().offered()) << "not before 20 s";
    runFor(1.5);
    ASSERT_TRUE(offer().offered());
    EXPECT_TRUE(shown("Canvas/StuckOffer"));
    EXPECT_EQ(text("Canvas/StuckOffer/Title"), "Stuck? A hint, or a fresh start?");
    EXPECT_EQ(text("Canvas/StuckOffer/OfferHint"), "Hint");
    EXPECT_EQ(text("Canvas/StuckOffer/OfferRestart"), "Restart");

    click("Canvas/StuckOffer/NotNow");
    EXPECT_FALSE(shown("Canvas/StuckOffer"));
    runFor(19.0);
    EXPECT_FALSE(offer().offered()) << "the count started again";
    runFor(1.5);
    ASSERT_TRUE(offer().offered());

    // A ring out of the body (far below it) is progress.
    const SceneObject ring = levelRings().front();
    world().setWorldPosition(ring, tavo::platform::Vec3{0.0f, -3.0f, 0.0f});
    runFor(0.6);
    EXPECT_FALSE(offer().offered());

    runFor(20.5);
    ASSERT_TRUE(offer().offered());
    click("Canvas/StuckOffer/OfferRestart");
    frame();
    EXPECT_FALSE(shown("Canvas/StuckOffer"));
    EXPECT_EQ(text("Canvas/RingCounter"), "0/" + std::to_string(manager().TotalRing));
    runFor(19.0);
    EXPECT_FALSE(offer().offered()) << "a restart starts the count again";
}

// A ring getting nearer its way out keeps the offer away; once the level is won it is never made.
TEST_F(FinishTest, HeadwayKeepsTheOfferAwayAndAWonLevelIsNeverOffered) {
    start();
    useBullet();
    startEngine("Game");
    frame();
    // The first level turned steadily the short way (a left drag) frees its ring within a few seconds.
    input.press(400, 700);
    frame();
    for (int i = 0; i < 60 * 12 && !manager().GameWin; ++i) {
        input.move(400.0f - static_cast<float>(i % 50) * 4.0f, 700);
        frame(1.0 / 60.0);
        ASSERT_FALSE(offer().offered())
            << "offered at " << world().time().time << " s while the ring moved on";
    }
    input.release(200, 700);
    ASSERT_TRUE(manager().GameWin);
    runFor(25.0);
    EXPECT_FALSE(offer().offered());
}

// The win panel shows the level, the stars by time and the time; the best rating is kept in the store.
TEST_F(FinishTest, TheWinPanelShowsTheLevelStarsAndTimeAndTheBestRatingIsKept) {
    struct Case {
        double play;  // seconds before the rings arrive
        int stars;    // shown
        int kept;     // stored afterwards
    };
    // Level 2's par is 20 s.
    const Case cases[] = {{50.0, 1, 1}, {5.0, 3, 3}, {30.0, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.play);
        engine.reset();
        prefs.setInt("Level", 1);
        startEngine("Game");
        frame();
        ASSERT_FLOAT_EQ(manager().parSeconds(1), 20.0f);
        runFor(c.play);
        winNow();
        ASSERT_TRUE(shown("Canvas/GameComplete"));
        EXPECT_EQ(manager().winStars(), c.stars);
        EXPECT_EQ(text("Canvas/GameComplete/WinLevel"), "Level 2");
        EXPECT_EQ(text("Canvas/GameComplete/WinTime"),
                  "Time " + game::GameManager::clockText(manager().winSeconds()));
        EXPECT_NEAR(manager().winSeconds(), c.play + 0.02, 0.05);
        for (int i = 0; i < 3; ++i) {
            const auto* star = world().get<tavo::platform::TextWidget>(
                object("Canvas/GameComplete/Star" + std::to_string(i + 1)));
            EXPECT_EQ(star->color,
                      i < c.stars ? game::GameManager::STAR_COLOR : game::GameManager::STAR_OFF_COLOR)
                << i;
        }
        EXPECT_EQ(game::Progress::stars(1), c.kept);
        EXPECT_EQ(prefs.getString("Stars", std::nullopt).value_or(""), "0" + std::to_string(c.kept));
    }
}

TEST(Progress, RatesByParAndKeepsTheBest) {
    struct Case {
        double seconds, par;
        int stars;
    };
    for (const Case& c : {Case{10, 20, 3}, Case{20, 20, 3}, Case{20.5, 20, 2}, Case{40, 20, 2},
                          Case{41, 20, 1}, Case{999, 20, 1}, Case{5, 0, 3}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(game::Progress::rate(c.seconds, c.par), c.stars);
    }
    EXPECT_EQ(game::GameManager::clockText(0.0), "0:00");
    EXPECT_EQ(game::GameManager::clockText(65.9), "1:05");
    EXPECT_EQ(game::GameManager::clockText(600.0), "10:00");
}

TEST_F(FinishTest, StoredStarsReadSafelyAndAFullStoreKeepsNothing) {
    startEngine("");
    prefs.setString("Stars", "3x9-2");
    EXPECT_EQ(game::Progress::stars(0), 3);
    EXPECT_EQ(game::Progress::stars(1), 0) << "not a digit";
    EXPECT_EQ(game::Progress::stars(2), 0) << "out of range";
    EXPECT_EQ(game::Progress::stars(4), 2);
    EXPECT_EQ(game::Progress::stars(5), 0) << "past the text";
    EXPECT_EQ(game::Progress::stars(-1), 0);
    EXPECT_EQ(game::Progress::record(7, 2), 2);
    EXPECT_EQ(prefs.getString("Stars", std::nullopt).value_or(""), "3x9-2002");
    EXPECT_EQ(game::Progress::record(7, 1), 2) << "a worse rating keeps the better";
    EXPECT_EQ(game::Progress::record(game::Progress::MAX_LEVELS, 3), 3) << "rated, not kept";
    EXPECT_EQ(game::Progress::stars(game::Progress::MAX_LEVELS), 0);
    prefs.refuseWrites = true;
    bool saved = true;
    EXPECT_EQ(game::Progress::record(8, 3, &saved), 3);
    EXPECT_FALSE(saved);
}

// The menu's map shows the chapter of the next level: won levels with their stars, the next one, the rest
// locked, and a heading that counts the chapter's wins; in Chinese too.
TEST_F(FinishTest, TheMenuMapShowsTheChapterOfTheNextLevel) {
    struct Case {
        int stored;
        int chapter;
        int won;
        const char* heading;
    };
    prefs.setString("Stars", "3321000000000000230");
    for (const Case& c : {Case{0, 0, 0, "Chapter 1 · 0 of 15 won"}, Case{4, 0, 4, "Chapter 1 · 4 of 15 won"},
                          Case{17, 1, 2, "Chapter 2 · 2 of 15 won"}}) {
        SCOPED_TRACE(c.stored);
        engine.reset();
        prefs.setInt("Level", c.stored);
        startEngine("Menu");
        frame();
        const game::LevelMap& map = *world().get<game::LevelMap>(object("Canvas/LevelMap"));
        EXPECT_EQ(map.nextLevel(), c.stored);
        EXPECT_EQ(map.chapter(), c.chapter);
        EXPECT_EQ(text("Canvas/Chapter"), c.heading);
        ASSERT_EQ(map.cells().size(), 15u);
        int won = 0;
        for (const game::LevelMap::Cell& cell : map.cells()) {
            using State = game::LevelMap::CellState;
            const State expected = cell.level < c.stored    ? State::Won
                                   : cell.level == c.stored ? State::Next
                                                            : State::Locked;
            EXPECT_EQ(cell.state, expected) << cell.level;
            won += cell.state == State::Won;
            EXPECT_EQ(world().get<tavo::platform::TextWidget>(cell.object)->text(),
                      std::to_string(cell.level + 1));
            EXPECT_EQ(cell.stars, cell.state == State::Won ? game::Progress::stars(cell.level) : 0);
            const tavo::platform::Button* b = world().get<tavo::platform::Button>(cell.object);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->onClick.size(), 0u) << "a picture, not a button";
        }
        EXPECT_EQ(won, c.won);
    }
    // Level 1's three stars under its number; level 4 (one star) and a won level without a rating.
    engine.reset();
    prefs.setInt("Level", 5);
    prefs.setString("Stars", "3301");
    startEngine("Menu");
    frame();
    EXPECT_EQ(text("Canvas/LevelMap/Cell1/Stars"), "★★★");
    EXPECT_EQ(text("Canvas/LevelMap/Cell4/Stars"), "★☆☆");
    EXPECT_TRUE(world().find("Canvas/LevelMap/Cell3/Stars").isNull()) << "passed over without a win";
}

TEST_F(FinishTest, TheMenuMapSpeaksChinese) {
    device.language = tavo::platform::SystemLanguage::Chinese;
    prefs.setInt("Level", 3);
    startEngine("Menu");
    frame();
    EXPECT_EQ(text("Canvas/Chapter"), "第1章 · 已过 3/15 关");
    EXPECT_EQ(text("Canvas/SoundButton"), "声音：开");
}

// The sound switch says whether the sound is on; the choice is kept in the store and holds at the next menu.
TEST_F(FinishTest, TheSoundSwitchIsRememberedInTheStore) {
    startEngine("Menu");
    frame();
    EXPECT_EQ(text("Canvas/SoundButton"), "Sound: on");
    EXPECT_FALSE(game::SoundSwitch::muted());
    click("Canvas/SoundButton");
    EXPECT_EQ(text("Canvas/SoundButton"), "Sound: off");
    EXPECT_TRUE(game::SoundSwitch::muted());
    EXPECT_EQ(prefs.getInt("Muted", 0), 1);
    engine.reset();
    startEngine("Menu");
    frame();
    EXPECT_EQ(text("Canvas/SoundButton"), "Sound: off");
    click("Canvas/SoundButton");
    EXPECT_EQ(prefs.getInt("Muted", 1), 0);
    EXPECT_EQ(text("Canvas/SoundButton"), "Sound: on");
}

// A falling ring that lands on a wall knocks (louder for a harder hit); a ring at rest stays quiet.
TEST_F(FinishTest, ARingStrikingAWallKnocksAndARingAtRestIsQuiet) {
    useBullet();
    prefs.setInt("Level", 2);
    startEngine("Game");
    frame();
    const game::WallKnock& knock = *world().get<game::WallKnock>(object("Knocks"));
    const tavo::platform::SoundSource& sound = *world().get<tavo::platform::SoundSource>(object("Knocks"));
    // Turn the body a quarter: the rings fall to another wall.
    input.press(400, 700);
    frame();
    for (int i = 0; i < 50; ++i) {
        input.move(400.0f + static_cast<float>(i % 40) * 4.0f, 700);
        frame();
    }
    input.release(560, 700);
    runFor(1.5);
    EXPECT_GE(knock.knocks(), 1u) << "the rings fell onto a wall";
    EXPECT_EQ(sound.plays(), knock.knocks());
    EXPECT_GE(sound.volume, knock.MinVolume);
    EXPECT_LE(sound.volume, 1.0f);
    runFor(2.0);  // settled
    const std::uint64_t settled = knock.knocks();
    runFor(2.0);
    EXPECT_EQ(knock.knocks(), settled) << "rings at rest make no sound";
}

}  // namespace
