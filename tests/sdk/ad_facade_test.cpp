// The ad facade of TAVOManager: placement lookup, its log lines and reports, and the listener found on the
// caller's scene object, against the scripted networks.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support/AdFacadeFixture.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/TAVOManager.h"
#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/SceneObject.h"

using tavo::TAVOManager;
using Lines = std::vector<std::string>;

namespace {

const std::string P = "TAVOMSG TAVOManager adver ";

struct GameListener : tavo::platform::Behaviour, tavo::AdvertListener {};
struct PlainBehaviour : tavo::platform::Behaviour {};

// A scene of one object whose behaviours a test chooses.
class OneObjectScene : public tavo::platform::SceneObjectDirectory {
  public:
    tavo::platform::SceneObject object{1, 1};
    bool alive = true;
    std::vector<tavo::platform::Behaviour*> behaviours;

    bool exists(tavo::platform::SceneObject o) const override { return alive && o == object; }
    void forEachBehaviour(tavo::platform::SceneObject o,
                          const std::function<bool(tavo::platform::Behaviour&)>& visit) const override {
        if (!exists(o)) return;
        for (auto* b : behaviours)
            if (visit(*b)) return;
    }
};

class AdFacade : public testsupport::AdFacadeFixture {
  protected:
    tavo::AdvertPlacement* placement(const std::string& name) {
        return TAVOManager::adManager()->getPlacement(name);
    }
    std::size_t loads(const char* operation = "interstitial.load") {
        return ads.admob().calls().count(operation);
    }
};

}  // namespace

TEST_F(AdFacade, UnknownPlacementIsOneLinePerLookup) {
    start();
    struct Case {
        const char* what;
        std::function<bool()> call;
        int lines;
    };
    const Case cases[] = {
        {"isLoadAdvertment", [] { return TAVOManager::isLoadAdvertment("nothere"); }, 1},
        {"loadAdvertmentIfNot", [] { return TAVOManager::loadAdvertmentIfNot("nothere", {}, nullptr); }, 2},
        {"showOrLoadAdvertment", [] { return TAVOManager::showOrLoadAdvertment("nothere", {}, nullptr); }, 2},
        {"loadAdvertment", [] { return TAVOManager::loadAdvertment("nothere", {}, nullptr); }, 1},
        {"showAdvertment", [] { return TAVOManager::showAdvertment("nothere", {}, nullptr); }, 1},
        {"closeAdvertment", [] { return TAVOManager::closeAdvertment("nothere"); }, 1},
        {"hideAdvertment", [] { return TAVOManager::hideAdvertment("nothere"); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        EXPECT_FALSE(c.call());
        EXPECT_EQ(log.withPrefix(P), Lines(c.lines, P + "can not find placement name nothere"));
    }
    // The level-end rule on a missing placement still reports the load it tried, and stays due.
    bridge.calls.clear();
    EXPECT_FALSE(TAVOManager::showOrLoadAdvertmentByParam("nothere", {}, 0));
    EXPECT_EQ(reportedNames(), (Lines{"ADSHOW_nothere_load"}));
    EXPECT_EQ(prefs.getInt("advertparam_nothere_levelinterval", 99), -2);
}

TEST_F(AdFacade, BeforeInitNothingIsFound) {
    EXPECT_FALSE(TAVOManager::isLoadAdvertment("levelend_it"));
    EXPECT_EQ(log.texts(), (Lines{P + "no ad manager attached, init has not run",
                                  P + "can not find placement name levelend_it"}));
}

TEST_F(AdFacade, IsLoadAdvertmentAsksThePlacementTwiceAndLogsTheFirstAnswer) {
    // An ad with a cache lifetime that never loaded: every question restarts its load, with one line each.
    start("", R"({"vendorList": [{"name": "Admob", "appid": "x"}], "placeList": [
        {"name": "levelend_it", "type": "Interstitial", "launchTime": 0, "show": true,
         "adList": [{"source": "Admob", "adid": "it-1", "loadSecond": 60, "showTimes": 0}]}]})");
    EXPECT_FALSE(TAVOManager::isLoadAdvertment("levelend_it"));
    int reloads = 0;
    for (const auto& line : log.texts())
        reloads += line.find(" CacheTime touch, reload") != std::string::npos;
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(log.withPrefix(P), (Lines{P + "isLoadAdvertment placement levelend_it return False"}));

    ASSERT_TRUE(completeLevelEndLoad());
    log.clear();
    EXPECT_TRUE(TAVOManager::isLoadAdvertment("levelend_it"));
    EXPECT_EQ(log.withPrefix(P), (Lines{P + "isLoadAdvertment placement levelend_it return True"}));
}

TEST_F(AdFacade, ShowOrLoadShowsWhatIsReadyAndLoadsWhatIsNot) {
    start();
    EXPECT_FALSE(TAVOManager::showOrLoadAdvertment("levelend_it", {}, nullptr));
    EXPECT_EQ(reportedNames(),
              (Lines{"ADSHOW_levelend_it_load", "Admob-Interstitial"}));  // the load's request
    EXPECT_EQ(loads(), 1u);
    EXPECT_EQ(interstitialShows(), 0u);

    ASSERT_TRUE(completeLevelEndLoad());
    bridge.calls.clear();
    EXPECT_TRUE(TAVOManager::showOrLoadAdvertment("levelend_it", {}, nullptr));
    EXPECT_EQ(reportedNames(), (Lines{"ADSHOW_levelend_it_show"}));
    EXPECT_EQ(interstitialShows(), 1u);
}

TEST_F(AdFacade, LoadIfNotLoadsOnlyWhatIsNotReady) {
    start();
    EXPECT_FALSE(TAVOManager::loadAdvertmentIfNot("levelend_it", {}, nullptr));
    EXPECT_EQ(loads(), 1u);
    ASSERT_TRUE(completeLevelEndLoad());
    EXPECT_TRUE(TAVOManager::loadAdvertmentIfNot("levelend_it", {}, nullptr));
    EXPECT_EQ(loads(), 1u);
    EXPECT_TRUE(TAVOManager::closeAdvertment("levelend_it"));
}

TEST_F(AdFacade, OnlyBannersAreHidden) {
    start();
    EXPECT_FALSE(TAVOManager::hideAdvertment("levelend_it"));
    EXPECT_EQ(log.texts(),
              (Lines{P + "hide placement Type 3"}));  // the placement's controllers were not asked

    log.clear();
    EXPECT_TRUE(TAVOManager::hideAdvertment("banner_position"));
    int hides = 0;
    for (const auto& line : log.texts()) hides += line.find(" hide called") != std::string::npos;
    EXPECT_EQ(hides, 1);
}

TEST_F(AdFacade, ListenerComesFromTheCallerOrItsLiveSceneObject) {
    start();
    OneObjectScene scene;
    tavo::platform::Services s = tavo::platform::services();
    s.objects = &scene;
    tavo::platform::install(s);
    PlainBehaviour plain;
    GameListener onObject, given;
    scene.behaviours = {&plain};

    TAVOManager::loadAdvertment("gethint_rv", scene.object, nullptr);  // nothing on the object listens
    EXPECT_EQ(placement("gethint_rv")->listener(), nullptr);

    scene.behaviours = {&plain, &onObject};
    TAVOManager::loadAdvertment("gethint_rv", scene.object, nullptr);
    EXPECT_EQ(placement("gethint_rv")->listener(), &onObject);

    TAVOManager::showAdvertment("gethint_rv", scene.object, &given);  // not loaded: the show is refused
    TAVOManager::loadAdvertment("gethint_rv", scene.object, &given);
    EXPECT_EQ(placement("gethint_rv")->listener(), &given);

    scene.alive = false;  // a destroyed object is not searched
    TAVOManager::loadAdvertment("levelend_it", scene.object, nullptr);
    EXPECT_EQ(placement("levelend_it")->listener(), nullptr);
}

TEST_F(AdFacade, CallbackParamNamesThePlacementBeforeTheBar) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {"", ""},
        {"gethint_rv", "gethint_rv"},
        {"gethint_rv|coins|5", "gethint_rv"},
        {"|x", ""}};
    for (const auto& [param, placement] : cases)
        EXPECT_EQ(TAVOManager::getPlacementByCallbackParam(param), placement);
}

TEST_F(AdFacade, PackagedConfigurationBuildsEveryPlacementWithoutAnError) {
    usePackagedAssets();
    ASSERT_TRUE(TAVOManager::init());
    EXPECT_EQ(log.errors(), Lines{});
    struct Expected {
        const char* name;
        int32_t type;
        std::size_t controllers;
    };
    const Expected placements[] = {
        {"levelend_it", tavo::AdvertManager::ADTYPE_INTERSTITIAL, 3},
        {"banner_position", tavo::AdvertManager::ADTYPE_BANNER, 2},
        {"gethint_rv", tavo::AdvertManager::ADTYPE_REWARDVIDEO, 3},
        {"splash_position", tavo::AdvertManager::ADTYPE_SPLASH, 0},
        {"setupbanner_position", tavo::AdvertManager::ADTYPE_BANNER, 1},
        {"setupinterstitial_position", tavo::AdvertManager::ADTYPE_INTERSTITIAL, 1}};
    for (const auto& p : placements) {
        SCOPED_TRACE(p.name);
        ASSERT_NE(placement(p.name), nullptr);
        EXPECT_EQ(placement(p.name)->Type(), p.type);
        EXPECT_EQ(placement(p.name)->controllers().size(), p.controllers);
    }
    EXPECT_EQ(placement("gethint_rv")->ShowType(), tavo::AdvertPlacement::SHOWTYPE_ROTATE);
    EXPECT_EQ(ads.topOn().calls().count("init"), 1u);  // "id|key" split: initialised
}

// An AdMob banner is ready only once its view has loaded: the start-up preload loads it, and the show
// answers through the controller that has it on screen.
TEST_F(AdFacade, AdmobBannerIsPreloadedAndShownOnceItsViewHasLoaded) {
    start();
    EXPECT_FALSE(TAVOManager::loadAdvertmentIfNot("banner_position", {}, nullptr));
    EXPECT_EQ(loads("banner.load"), 1u);
    EXPECT_FALSE(TAVOManager::showOrLoadAdvertment("banner_position", {}, nullptr));  // still loading
    EXPECT_EQ(loads("banner.load"), 1u);
    EXPECT_EQ(loads("banner.show"), 0u);
    ASSERT_TRUE(
        ads.admob().raise(tavo::platform::AdFormat::Banner, "bn-1", tavo::platform::AdmobEvent::Loaded));
    ads.deliverPending();
    EXPECT_TRUE(TAVOManager::loadAdvertmentIfNot("banner_position", {}, nullptr));
    bridge.calls.clear();
    EXPECT_TRUE(TAVOManager::showOrLoadAdvertment("banner_position", {}, nullptr));
    EXPECT_EQ(reportedNames(), (Lines{"ADSHOW_banner_position_show"}));
    EXPECT_EQ(loads("banner.show"), 1u);

    // Closed, the view is gone: the next show loads a new one.
    EXPECT_TRUE(TAVOManager::closeAdvertment("banner_position"));
    EXPECT_FALSE(TAVOManager::showOrLoadAdvertment("banner_position", {}, nullptr));
    EXPECT_EQ(loads("banner.load"), 2u);
}
