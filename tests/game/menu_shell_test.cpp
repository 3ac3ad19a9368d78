// The menu and the app shell over the real scene data: the menu's texts, the play sequence, the surviving
// objects across menu - game - menu, the back key, the SDK's start-up and the game's ad calls (against the
// scripted networks), the packaged links.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Adcontrol.h"
#include "GameManager.h"
#include "GameSettings.h"
#include "MenuController.h"
#include "Share.h"
#include "support/GameFixture.h"
#include "tavo/TAVOManager.h"

namespace {

using tavo::platform::SceneObject;
using testsupport::GameFixture;
using testsupport::writeText;
using Lines = std::vector<std::string>;

class MenuShellTest : public GameFixture {
  protected:
    template <class T>
    int count() {
        int n = 0;
        world().forEachActive([&](SceneObject o, const tavo::platform::Affine&) {
            world().forEachBehaviour(o, [&](tavo::platform::Behaviour& b) {
                if (dynamic_cast<T*>(&b)) ++n;
                return false;
            });
        });
        return n;
    }
    // Plays the current level to its panel (stub physics: every ring reaches the collector).
    void winLevel() {
        for (SceneObject ring : levelRings()) enterCollector(ring);
        frame();
        runFor(2.1);
    }
    int levelStarts() {
        int n = 0;
        for (const std::string& name : reportedNames())
            if (name.size() > 6 && name.compare(name.size() - 6, 6, "_enter") == 0) ++n;
        return n;
    }
    std::vector<std::string> admobLoads() {
        std::vector<std::string> out;
        for (const tavo::platform::AdCall& c : ads.admob().calls().all())
            if (c.operation.find(".load") != std::string::npos)
                out.push_back(c.operation + " " + c.unit.value_or(""));
        return out;
    }
};

TEST_F(MenuShellTest, FirstLaunchStartsTheSdkOncePreloadsThePlacementsAndShowsLevelOne) {
    startEngine("Menu");
    frame();
    EXPECT_EQ(text("Canvas/LevelText"), "Level 1");
    EXPECT_EQ(text("Canvas/Title"), "Ring Roll");
    EXPECT_EQ(text("Canvas/PlayButton"), "Play");
    EXPECT_TRUE(tavo::TAVOManager::ifInit());
    EXPECT_EQ(prefs.getInt("appruncount", -1), 1);
    // The level-end interstitial, the banner, the rewarded video: in that order, each loaded since none is
    // ready yet (an AdMob banner is ready only once its view has loaded).
    const std::string asked = "TAVOMSG TAVOManager adver isLoadAdvertment placement ";
    EXPECT_EQ(log.withPrefix(asked),
              (Lines{asked + "levelend_it return False", asked + "banner_position return False",
                     asked + "gethint_rv return False"}));
    EXPECT_EQ(admobLoads(), (Lines{"interstitial.load it-1", "banner.load bn-1", "rewarded.load rv-1"}));
}

TEST_F(MenuShellTest, TheMenuShowsTheNextLevelOneBased) {
    prefs.setInt("Level", 3);
    startEngine("Menu");
    frame();
    EXPECT_EQ(text("Canvas/LevelText"), "Level 4");
}

// The menu shows the level that will be played: a level whose file does not load is passed over, as the
// game scene does.
TEST_F(MenuShellTest, TheMenuShowsTheLevelThatWillBePlayed) {
    std::filesystem::remove(assets / "levels/Level04.json");
    std::filesystem::remove(assets / "levels/Level05.json");
    prefs.setInt("Level", 3);
    startEngine("Menu");
    frame();
    EXPECT_EQ(text("Canvas/LevelText"), "Level 6");
    click("Canvas/PlayButton");
    runFor(1.1);
    ASSERT_EQ(world().sceneName(), "Game");
    EXPECT_EQ(text("Canvas/LevelIndicator"), "Level 6");
}

// A store that refuses every write (a full disk): the run keeps its progress in memory, Continue and the
// menu go on to the next level, and the player is told that progress cannot be saved.
TEST_F(MenuShellTest, AFullStoreKeepsTheRunsProgressAndSaysItCannotBeSaved) {
    startEngine("Menu");
    frame();
    prefs.refuseWrites = true;
    click("Canvas/PlayButton");
    runFor(1.1);
    ASSERT_EQ(world().sceneName(), "Game");
    for (const char* next : {"Level 2", "Level 3"}) {
        SCOPED_TRACE(next);
        winLevel();
        EXPECT_TRUE(world().activeInHierarchy(object("Canvas/Notice")));
        EXPECT_EQ(text("Canvas/Notice"), "Progress cannot be saved on this device");
        click("Canvas/GameComplete/ContinueButton");
        frame();
        EXPECT_EQ(text("Canvas/LevelIndicator"), next);
    }
    EXPECT_EQ(prefs.getInt("Level", 0), 0) << "nothing reached the store";
    EXPECT_TRUE(log.has("GameManager: level 2 could not be stored; this run goes on from memory"));
    winLevel();
    click("Canvas/GameComplete/HomeButton");
    frame();
    ASSERT_EQ(world().sceneName(), "Menu");
    EXPECT_EQ(text("Canvas/LevelText"), "Level 4");
}

TEST_F(MenuShellTest, PlayLoadsTheGameOneSecondLaterAndPlayTwiceLoadsItTwice) {
    startEngine("Menu");
    frame();
    click("Canvas/PlayButton");
    runFor(0.9);
    EXPECT_EQ(world().sceneName(), "Menu");
    runFor(0.2);
    EXPECT_EQ(world().sceneName(), "Game");
    frame();
    EXPECT_EQ(levelStarts(), 1);

    engine.reset();
    bridge.calls.clear();
    startEngine("Menu");
    frame();
    click("Canvas/PlayButton");
    runFor(0.3);
    click("Canvas/PlayButton");
    runFor(2.0);
    EXPECT_EQ(levelStarts(), 2);  // "Game" was loaded twice in a row
}

// Menu -> game -> menu: the menu's controller survives every load, so there are two now, each of which
// filled its own texts once; the SDK's bootstrap stays the first one; the back key still quits.
TEST_F(MenuShellTest, MenuGameMenuKeepsTwoControllersOneBootstrapAndTheBackKey) {
    startEngine("Menu");
    frame();
    const game::Adcontrol* bootstrap = game::Adcontrol::instance;
    ASSERT_NE(bootstrap, nullptr);
    click("Canvas/PlayButton");
    runFor(1.2);
    ASSERT_EQ(world().sceneName(), "Game");
    EXPECT_EQ(count<game::MenuController>(), 1);
    EXPECT_EQ(count<game::Adcontrol>(), 1);
    winLevel();
    click("Canvas/GameComplete/HomeButton");
    frame();
    ASSERT_EQ(world().sceneName(), "Menu");
    EXPECT_EQ(count<game::MenuController>(), 2);
    EXPECT_EQ(count<game::Adcontrol>(), 1);  // the menu's new copy removed itself
    EXPECT_EQ(game::Adcontrol::instance, bootstrap);
    EXPECT_EQ(world().find("Adcontrol"), bootstrap->sceneObject());
    EXPECT_EQ(text("Canvas/LevelText"), "Level 2");
    EXPECT_EQ(prefs.getInt("appruncount", -1), 1);

    EXPECT_FALSE(device.quitRequested());
    input.keyDown(tavo::platform::Key::Escape);
    frame();
    EXPECT_TRUE(device.quitRequested());
}

TEST_F(MenuShellTest, TheBackKeyQuitsFromTheGameSceneToo) {
    startEngine("Menu");
    frame();
    click("Canvas/PlayButton");
    runFor(1.2);
    ASSERT_EQ(world().sceneName(), "Game");
    input.keyDown(tavo::platform::Key::Escape);
    frame();
    EXPECT_TRUE(device.quitRequested());
}

// The banner is shown while levels are played: play and continue show it (or load it), home hides it.
TEST_F(MenuShellTest, PlayAndContinueShowTheBannerHomeHidesIt) {
    startEngine("Menu");
    frame();
    auto shows = [&] {
        int n = 0;
        for (const std::string& name : reportedNames()) n += name == "ADSHOW_banner_position_show";
        return n;
    };
    ASSERT_TRUE(
        ads.admob().raise(tavo::platform::AdFormat::Banner, "bn-1", tavo::platform::AdmobEvent::Loaded));
    frame();  // the preloaded banner view has loaded
    click("Canvas/PlayButton");
    EXPECT_EQ(shows(), 1);
    runFor(1.2);
    winLevel();
    click("Canvas/GameComplete/ContinueButton");
    EXPECT_EQ(shows(), 2);
    frame();
    winLevel();
    log.clear();
    click("Canvas/GameComplete/HomeButton");
    EXPECT_EQ(log.texts(),
              (Lines{"TAVOMSG AdvertBaseController AdmobBannerController ID bn-1 source Admob hide called"}));
    EXPECT_EQ(shows(), 2);
}

// The links come from the packaged settings; what cannot be used there falls back to the defaults.
TEST_F(MenuShellTest, MoreGamesAndRateUsOpenThePackagedLinks) {
    struct Case {
        const char* name;
        const char* file;  // null: no file
        const char* more;
        const char* rate;
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"the project's file", "", game::GameSettings::DEFAULT_MORE_URL, game::GameSettings::DEFAULT_RATE_URL,
         ""},
        {"custom links", R"({"more_url": "https://example.com/more", "rate_url": "https://example.com/rate",
           "other_key": 3})",
         "https://example.com/more", "https://example.com/rate", ""},
        {"no file", nullptr, game::GameSettings::DEFAULT_MORE_URL, game::GameSettings::DEFAULT_RATE_URL,
         "GameSettings: settings.json could not be read; using the defaults"},
        {"not an object", "[1, 2]", game::GameSettings::DEFAULT_MORE_URL,
         game::GameSettings::DEFAULT_RATE_URL, "GameSettings: settings.json is not a JSON object ("},
        {"not a text", R"({"more_url": 7, "rate_url": ""})", game::GameSettings::DEFAULT_MORE_URL,
         game::GameSettings::DEFAULT_RATE_URL,
         "GameSettings: \"more_url\" is not a non-empty text; using "
         "https://play.google.com/store/apps/developer?id=Quillet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        log.clear();
        device.openedLinks.clear();
        const std::filesystem::path file = assets / "data/settings.json";
        if (!c.file)
            std::filesystem::remove(file);
        else if (*c.file)
            writeText(file, c.file);
        writeText(assets / "scenes/Links.json", R"({"objects": [
          {"name": "Menu", "behaviours": [{"type": "MenuController"}]},
          {"name": "Share", "behaviours": [{"type": "Share"}]}]})");
        startEngine("Links");
        frame();
        world().get<game::MenuController>(object("Menu"))->MoreGames();
        world().get<game::Share>(object("Share"))->RateUs();
        EXPECT_EQ(device.openedLinks, (Lines{c.more, c.rate}));
        if (*c.warning) {
            bool found = false;
            for (const std::string& line : log.texts()) found = found || line.rfind(c.warning, 0) == 0;
            EXPECT_TRUE(found) << c.warning;
        }
    }
}

}  // namespace
