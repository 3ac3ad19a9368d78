// The game scene's play loop over the real scene data (stub physics: the test says which rings reach the
// collector): level set-up, counting, the win sequence and its stored level, the SDK's level reports, the
// levels after the last template, the registration of the manager.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "GameManager.h"
#include "support/GameFixture.h"

namespace {

using tavo::platform::SceneObject;
using testsupport::GameFixture;
using testsupport::writeText;
using Lines = std::vector<std::string>;

class LevelFlowTest : public GameFixture {
  protected:
    game::GameManager& manager() {
        EXPECT_NE(game::GameManager::instance, nullptr);
        return *game::GameManager::instance;
    }
    bool panelShown() { return world().activeInHierarchy(object("Canvas/GameComplete")); }
    // Every ring of the level reaches the collector in the next physics step.
    void collectAll() {
        for (SceneObject ring : levelRings()) enterCollector(ring);
        frame();
    }
    std::vector<std::string> reportsOf(const std::string& name) {
        std::vector<std::string> out;
        const Lines names = reportedNames();
        const Lines params = reportedParams();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) out.push_back(params[i]);
        return out;
    }
    int plays(const std::string& effect) {
        return static_cast<int>(world().get<tavo::platform::ParticleEmitter>(object(effect))->plays());
    }
    // A scene of its own: a manager over the given templates, a counter, a panel; no ring icon.
    void writeBareScene(const std::string& levels) {
        writeText(assets / "scenes/Bare.json", R"({"objects": [
          {"name": "GameManager", "behaviours": [{"type": "GameManager", "RingCounter": "Counter",
            "GameComplete": "Panel", "GameLevels": [)" +
                                                   levels + R"(]}]},
          {"name": "Counter", "text": {"text": ""}},
          {"name": "Panel"},
          {"name": "Collector", "collider": {"type": "box", "size": [1, 1], "trigger": true},
           "behaviours": [{"type": "Collector"}]}]})");
    }
    void writeRingLevel(const std::string& name, int rings) {
        std::string children;
        for (int i = 0; i < rings; ++i) {
            if (i > 0) children += ", ";
            children += R"({"name": "Ring)" + std::to_string(i) + R"(", "tag": "Ring", "position": [)" +
                        std::to_string(i) + R"(, 0], "collider": {"type": "sphere", "radius": 0.2},
                        "body": {"type": "dynamic"}})";
        }
        writeText(assets / ("levels/" + name + ".json"),
                  R"({"name": ")" + name + R"(", "tag": "Level", "children": [)" + children + "]}");
    }
};

TEST_F(LevelFlowTest, FirstLaunchPlaysTheFirstTemplateAndTellsTheSdkLevelZero) {
    startEngine("Game");
    frame();
    EXPECT_EQ(world().name(world().findWithTag("Level")), "Level01");
    EXPECT_EQ(manager().CurrentLevel, 0);
    EXPECT_EQ(text("Canvas/LevelIndicator"), "Level 1");
    EXPECT_EQ(text("Canvas/RingCounter"), "0/1");  // one real ring; the icon is not counted
    EXPECT_EQ(text("Canvas/GameComplete/WinTitle"), "Level Complete!");
    EXPECT_EQ(text("Canvas/GameComplete/HomeButton"), "Home");
    EXPECT_EQ(text("Canvas/GameComplete/ContinueButton"), "Continue");
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(reportsOf("um_plus_game_level"),
              (Lines{"reporter,unity|game_level,0|game_status,0|game_duration,0|game_user_level,0"}));
    EXPECT_EQ(reportsOf("level0_enter").size(), 1u);
    EXPECT_TRUE(log.has("TAVOMSG TAVOManager adver levelstart level 0"));
}

// The win: counted rings, the stored level before the pause, the panel and the SDK's success after it.
TEST_F(LevelFlowTest, AWinOnLevelIndexFourStoresFiveAtOnceAndReportsFourAfterThePanelShows) {
    prefs.setInt("Level", 4);
    startEngine("Game");
    frame();
    ASSERT_EQ(world().name(world().findWithTag("Level")), "Level05");
    EXPECT_EQ(text("Canvas/LevelIndicator"), "Level 5");
    EXPECT_EQ(text("Canvas/RingCounter"), "0/2");
    bridge.calls.clear();

    const std::vector<SceneObject> rings = levelRings();
    ASSERT_EQ(rings.size(), 2u);
    enterCollector(rings[0]);
    frame();
    EXPECT_EQ(text("Canvas/RingCounter"), "1/2");
    EXPECT_FALSE(world().exists(rings[0]));
    EXPECT_EQ(world().get<tavo::platform::SoundSource>(object("Collector"))->plays(), 1u);
    EXPECT_EQ(storedLevel(), 4);

    enterCollector(rings[1]);
    frame();
    EXPECT_EQ(text("Canvas/RingCounter"), "2/2");
    EXPECT_TRUE(manager().GameWin);
    EXPECT_EQ(storedLevel(), 5);  // before the pause
    EXPECT_EQ(plays("WinExplosion1"), 1);
    EXPECT_EQ(plays("WinExplosion2"), 0);

    runFor(1.9);
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(reportsOf("level4_success").empty());
    EXPECT_TRUE(world().activeInHierarchy(world().find("Level05")));

    runFor(0.2);
    EXPECT_TRUE(panelShown());
    EXPECT_FALSE(world().activeInHierarchy(world().find("Level05")));
    EXPECT_EQ(plays("WinExplosion2"), 1);
    const Lines params = reportsOf("um_plus_game_level");
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(reportsOf("level4_success").size(), 1u);
    EXPECT_EQ(reportsOf("iner_arrive").size(), 1u);  // ifShowAd: the SDK's level-end rule ran
    // Played from the set-up frame to the panel's frame: two frames to the win, then the full 2 s pause
    // counted from the win's own frame: 2.04 s of game time on the shared clock.
    EXPECT_EQ(params[0], "reporter,unity|game_level,4|game_status,1|game_duration,2040|game_user_level,0");
    EXPECT_TRUE(log.has("TAVOMSG TAVOManager adver levelsuccess level 4 duration 2040 ifShowAd True"));
}

// Where the store lands some time after the write (the browser), the panel waits for the stored level to
// land, at most a few seconds, so a page closed once the panel shows keeps the win.
TEST_F(LevelFlowTest, ThePanelWaitsUntilTheStoredLevelHasLanded) {
    struct Case {
        double landsAfter;  // seconds after the win; a negative value: never
        double panelAfter;  // when the panel shows
    };
    for (const Case& c :
         {Case{3.0, 3.0}, Case{0.5, 2.0}, Case{-1.0, 2.0 + game::GameManager::DURABLE_WAIT_SECONDS}}) {
        SCOPED_TRACE(c.landsAfter);
        engine.reset();
        prefs.remove("Level");
        int flushes = 0;
        double landsAt = -1.0;
        game::GameManager::setStoreFlush([&] {
            ++flushes;
            landsAt = c.landsAfter < 0 ? -1.0 : world().time().time + c.landsAfter;
            return std::function<bool()>(
                [&] { return landsAt >= 0 && world().time().time >= landsAt - 1e-9; });
        });
        startEngine("Game");
        frame();
        collectAll();
        ASSERT_TRUE(manager().GameWin);
        EXPECT_EQ(flushes, 1);
        const double won = world().time().time;
        while (!panelShown() && world().time().time - won < 10.0) frame();
        EXPECT_NEAR(world().time().time - won, c.panelAfter, 0.05);
        EXPECT_EQ(storedLevel(), 1);
    }
}

TEST_F(LevelFlowTest, ColliderWithoutTheRingTagChangesNothing) {
    startEngine("Game");
    frame();
    const SceneObject stray = world().create("Stray");
    enterCollector(stray);
    enterCollector(world().findWithTag("Level"));
    frame();
    EXPECT_TRUE(world().exists(stray));
    EXPECT_EQ(text("Canvas/RingCounter"), "0/1");
    EXPECT_EQ(world().get<tavo::platform::SoundSource>(object("Collector"))->plays(), 0u);
}

// Totals come from the ring-tagged objects minus one: without an icon, a ringless level is 0/-1, a level
// with one ring 0/0, and both are won in their first frame.
TEST_F(LevelFlowTest, LevelsOfTotalZeroAndMinusOneAreWonAtOnce) {
    struct Case {
        int rings;
        const char* counter;
    };
    for (const Case& c : {Case{0, "0/-1"}, Case{1, "0/0"}}) {
        SCOPED_TRACE(c.counter);
        engine.reset();
        prefs.remove("Level");
        writeRingLevel("Tiny", c.rings);
        writeBareScene(R"("levels/Tiny")");
        startEngine("Bare");
        frame();
        EXPECT_EQ(text("Counter"), c.counter);
        EXPECT_TRUE(manager().GameWin);
        EXPECT_EQ(storedLevel(), 1);
    }
}

// Six rings, a total of five: the sixth arrives during the pause and is counted; the win runs once.
TEST_F(LevelFlowTest, RingsArrivingDuringTheWinPauseStillCount) {
    writeRingLevel("Six", 6);
    writeBareScene(R"("levels/Six")");
    startEngine("Bare");
    frame();
    EXPECT_EQ(text("Counter"), "0/5");
    const std::vector<SceneObject> rings = levelRings();
    ASSERT_EQ(rings.size(), 6u);
    for (int i = 0; i < 5; ++i) enterCollector(rings[static_cast<std::size_t>(i)]);
    frame();
    EXPECT_TRUE(manager().GameWin);
    runFor(1.0);
    enterCollector(rings[5]);
    frame();
    EXPECT_EQ(text("Counter"), "6/5");
    runFor(1.5);
    EXPECT_TRUE(world().activeInHierarchy(object("Panel")));
    EXPECT_EQ(storedLevel(), 1);
    EXPECT_EQ(reportsOf("level0_success").size(), 1u);
}

// A ring that two triggers report in the same step is one ring.
TEST_F(LevelFlowTest, ARingReportedTwiceInOneStepCountsOnce) {
    prefs.setInt("Level", 1);  // two rings
    startEngine("Game");
    frame();
    const SceneObject ring = levelRings().front();
    enterCollector(ring);
    enterCollector(ring);
    frame();
    EXPECT_EQ(text("Canvas/RingCounter"), "1/2");
}

// Past the last template the levels go on counting while the templates repeat from the first; stored
// values that play never writes are made safe.
TEST_F(LevelFlowTest, LevelsAfterTheLastTemplateRepeatTheTemplates) {
    struct Case {
        int stored;
        const char* body;
        const char* indicator;
        int sdkLevel;
        int storedAfterWin;
    };
    const std::vector<Case> cases = {
        {0, "Level01", "Level 1", 0, 1},     {42, "Level43", "Level 43", 42, 43},
        {43, "Level01", "Level 44", 43, 44}, {87, "Level02", "Level 88", 87, 88},
        {-3, "Level01", "Level 1", 0, 1},    {INT_MAX, "Level08", "Level 2147483648", INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        engine.reset();
        bridge.calls.clear();
        prefs.setInt("Level", c.stored);
        startEngine("Game");
        frame();
        ASSERT_EQ(manager().GameLevels.size(), 43u);
        EXPECT_EQ(world().name(world().findWithTag("Level")), c.body);
        EXPECT_EQ(text("Canvas/LevelIndicator"), c.indicator);
        const std::string level = std::to_string(c.sdkLevel);
        EXPECT_EQ(reportsOf("level" + level + "_enter").size(), 1u);
        collectAll();
        runFor(2.1);
        EXPECT_TRUE(panelShown());
        EXPECT_EQ(storedLevel(), c.storedAfterWin);
        EXPECT_EQ(reportsOf("level" + level + "_success").size(), 1u);
    }
    EXPECT_TRUE(log.has("GameManager: stored level -3 is negative; playing level 0"));
}

// A level file that is missing or broken costs only its own level: the scene loads, the level is skipped
// with an error line and a notice on screen, the next one is played, and a win goes on from there.
TEST_F(LevelFlowTest, ALevelThatCannotLoadIsSkippedAndTheOthersPlay) {
    struct Case {
        const char* name;
        const char* file;      // changed under levels/
        const char* contents;  // null: removed
        int stored;
        const char* body;
        const char* indicator;
    };
    const Case cases[] = {
        {"the first level's file removed", "Level01.json", nullptr, 0, "Level02", "Level 2"},
        {"a broken file in the middle", "Level03.json", R"({"name": "Level03", "tag": 5})", 2, "Level04",
         "Level 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        log.clear();
        bridge.calls.clear();
        const std::filesystem::path file = assets / "levels" / c.file;
        std::ifstream in(file, std::ios::binary);
        const std::string before{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        in.close();
        if (c.contents)
            writeText(file, c.contents);
        else
            std::filesystem::remove(file);
        prefs.setInt("Level", c.stored);
        startEngine("Game");
        frame();
        ASSERT_EQ(world().sceneName(), "Game");
        EXPECT_EQ(world().name(world().findWithTag("Level")), c.body);
        EXPECT_EQ(text("Canvas/LevelIndicator"), c.indicator);
        EXPECT_EQ(manager().CurrentLevel, c.stored + 1);
        const std::string line = "GameManager: level " + std::to_string(c.stored + 1) + " (\"levels/" +
                                 std::string(c.file).substr(0, 7) + "\") not loaded, skipped: ";
        bool logged = false;
        for (const auto& l : log.lines())
            logged = logged || (l.severity == tavo::platform::LogSeverity::Error && l.text.starts_with(line));
        EXPECT_TRUE(logged) << line;
        EXPECT_TRUE(world().activeInHierarchy(object("Canvas/Notice")));
        EXPECT_EQ(text("Canvas/Notice"),
                  "Level " + std::to_string(c.stored + 1) + " could not be loaded and was skipped");
        EXPECT_EQ(reportsOf("level" + std::to_string(c.stored + 1) + "_enter").size(), 1u);
        collectAll();
        runFor(2.1);
        EXPECT_TRUE(panelShown());
        EXPECT_EQ(storedLevel(), c.stored + 2);
        runFor(game::GameManager::NOTICE_SECONDS - 2.0);
        EXPECT_FALSE(world().activeInHierarchy(object("Canvas/Notice")));  // gone after a few seconds
        writeText(file, before);
    }
}

// Every skipped level is named: one, two, or a run of them.
TEST_F(LevelFlowTest, TheNoticeNamesEverySkippedLevel) {
    struct Case {
        std::vector<const char*> removed;
        const char* notice;
        const char* body;
    };
    const std::vector<Case> cases = {
        {{"Level03"}, "Level 3 could not be loaded and was skipped", "Level04"},
        {{"Level03", "Level04"}, "Levels 3 and 4 could not be loaded and were skipped", "Level05"},
        {{"Level03", "Level04", "Level05", "Level06"},
         "Levels 3 to 6 could not be loaded and were skipped",
         "Level07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        engine.reset();
        const std::filesystem::path levels = assets / "levels";
        for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(RINGROLL_SOURCE_DIR) /
                                                                 "assets/levels"))
            std::filesystem::copy_file(f, levels / f.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        for (const char* name : c.removed) std::filesystem::remove(levels / (std::string(name) + ".json"));
        prefs.setInt("Level", 2);
        startEngine("Game");
        frame();
        EXPECT_EQ(world().name(world().findWithTag("Level")), c.body);
        EXPECT_EQ(text("Canvas/Notice"), c.notice);
    }
}

// With no level file that builds, nothing is won, reported to the SDK or stored; the notice stays and the
// in-level buttons do nothing.
TEST_F(LevelFlowTest, WhenNoLevelBuildsNothingIsWonReportedOrStored) {
    for (const auto& f : std::filesystem::directory_iterator(assets / "levels")) std::filesystem::remove(f);
    prefs.setInt("Level", 3);
    startEngine("Game");
    frame();
    runFor(game::GameManager::NOTICE_SECONDS + 3.0);
    EXPECT_FALSE(manager().GameWin);
    EXPECT_FALSE(manager().playable());
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(storedLevel(), 3);
    EXPECT_EQ(manager().CurrentLevel, 3);
    EXPECT_EQ(text("Canvas/LevelIndicator"), "Level 4");
    for (const std::string& name : reportedNames()) {
        EXPECT_EQ(name.find("_success"), std::string::npos) << name;
        EXPECT_EQ(name.find("_enter"), std::string::npos) << name;
    }
    EXPECT_TRUE(reportsOf("um_plus_game_level").empty());
    EXPECT_FALSE(log.has("TAVOMSG TAVOManager adver levelsuccess level 46 duration"));
    EXPECT_TRUE(world().activeInHierarchy(object("Canvas/Notice")));
    EXPECT_EQ(text("Canvas/Notice"), "No level could be loaded");
    EXPECT_FALSE(world().get<tavo::platform::Button>(object("Canvas/RestartButton"))->interactable);
    click("Canvas/RestartButton");
    EXPECT_TRUE(world().findWithTag("Level").isNull());
}

// A stored level that is not an integer plays the first level, with a warning line as a negative one has.
TEST_F(LevelFlowTest, AStoredLevelThatIsNotAnIntegerPlaysLevelOneWithAWarning) {
    prefs.setString("Level", "seven");
    startEngine("Game");
    frame();
    EXPECT_EQ(world().name(world().findWithTag("Level")), "Level01");
    EXPECT_EQ(text("Canvas/LevelIndicator"), "Level 1");
    EXPECT_TRUE(log.has("GameManager: stored level \"seven\" is not an integer; playing level 0"));
    EXPECT_FALSE(world().activeInHierarchy(object("Canvas/Notice")));
}

TEST_F(LevelFlowTest, TheCompletionPanelButtonsGoOnOrGoHome) {
    startEngine("Game");
    frame();
    collectAll();
    runFor(2.1);
    ASSERT_TRUE(panelShown());
    const SceneObject oldManager = manager().sceneObject();
    click("Canvas/GameComplete/ContinueButton");
    frame();
    EXPECT_FALSE(world().exists(oldManager));
    EXPECT_EQ(world().sceneName(), "Game");
    EXPECT_EQ(world().name(world().findWithTag("Level")), "Level02");
    EXPECT_EQ(text("Canvas/LevelIndicator"), "Level 2");

    collectAll();
    runFor(2.1);
    click("Canvas/GameComplete/HomeButton");
    EXPECT_EQ(world().sceneName(), "Menu");
    EXPECT_EQ(game::GameManager::instance, nullptr);
}

// A second manager in a scene finds the first registered and removes its own object; only one level body
// is built.
TEST_F(LevelFlowTest, ASecondManagerDestroysItsOwnObject) {
    writeRingLevel("One", 1);
    writeText(assets / "scenes/Twice.json", R"({"objects": [
      {"name": "First", "behaviours": [{"type": "GameManager", "GameLevels": ["levels/One"]}]},
      {"name": "Second", "behaviours": [{"type": "GameManager", "GameLevels": ["levels/One"]}]}]})");
    startEngine("Twice");
    const SceneObject first = object("First");
    frame();
    EXPECT_TRUE(world().exists(first));
    EXPECT_TRUE(world().find("Second").isNull());
    EXPECT_EQ(world().findAllWithTag("Level").size(), 1u);
    EXPECT_EQ(manager().sceneObject(), first);
}

TEST_F(LevelFlowTest, RingsReachingACollectorWithoutAManagerAreNotCounted) {
    writeText(assets / "scenes/Lonely.json", R"({"objects": [
      {"name": "Collector", "collider": {"type": "box", "size": [1, 1], "trigger": true},
       "behaviours": [{"type": "Collector"}]},
      {"name": "Ring", "tag": "Ring"}]})");
    startEngine("Lonely");
    frame();
    const SceneObject ring = object("Ring");
    enterCollector(ring);
    frame();
    EXPECT_FALSE(world().exists(ring));
    EXPECT_EQ(game::GameManager::instance, nullptr);
}

TEST_F(LevelFlowTest, ChangeMaterialPicksOneOfItsMaterialsAndNeedsOne) {
    writeText(assets / "scenes/Deco.json", R"({"objects": [
      {"name": "Some", "shape": {"type": "circle", "material": "#000000"},
       "behaviours": [{"type": "ChangeMaterial", "materials": ["#ff0000", "#00ff00", "#0000ff"]}]},
      {"name": "None", "shape": {"type": "circle", "material": "#000000"},
       "behaviours": [{"type": "ChangeMaterial", "materials": []}]}]})");
    startEngine("Deco");
    frame();
    const tavo::platform::Color chosen = world().get<tavo::platform::Shape>(object("Some"))->material.color;
    EXPECT_TRUE(chosen == (tavo::platform::Color{1, 0, 0, 1}) ||
                chosen == (tavo::platform::Color{0, 1, 0, 1}) ||
                chosen == (tavo::platform::Color{0, 0, 1, 1}));
    EXPECT_EQ(world().get<tavo::platform::Shape>(object("None"))->material.color,
              (tavo::platform::Color{0, 0, 0, 1}));
    EXPECT_TRUE(log.has("ChangeMaterial on \"None\": no materials; the material is left as it is"));
}

}  // namespace
