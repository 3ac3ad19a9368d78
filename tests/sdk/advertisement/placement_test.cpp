// Placements: the selection rule, the switch and the launch gate, and the relay of events to the game.
// TopOn interstitials serve as controllers here: once loaded they stay loaded across shows (the state is
// the controller's), so selections can follow one another without reloads.

#include <gtest/gtest.h>

#include "internal/SdkStateReset.h"
#include "support/MediationConfig.h"
#include "support/MediationFixture.h"
#include "tavo/AdvertBaseController.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/adnetworks/AdNetworks.h"

using tavo::AdvertPlacement;
using tavo::platform::AdFormat;
using tavo::platform::TopOnInterstitialEvent;
using testsupport::adConfig;
using testsupport::adEntry;
using testsupport::placeEntry;
using Lines = std::vector<std::string>;

class PlacementTest : public testsupport::MediationFixture {
  protected:
    // A placement "p" of TopOn interstitials u0..u(n-1).
    void startWith(int count, const std::string& model, int launchTime = 0, bool show = true) {
        std::vector<std::string> list;
        for (int i = 0; i < count; ++i) list.push_back(adEntry("TopOn", "u" + std::to_string(i)));
        start(adConfig({placeEntry("p", "Interstitial", list, model, launchTime, show)}));
    }
    void loadAll(int count) {
        ASSERT_TRUE(placement("p")->load(object, &listener));
        for (int i = 0; i < count; ++i)
            ads.topOn().interstitial().raise(TopOnInterstitialEvent::Loaded, "u" + std::to_string(i));
        deliver();
    }
    // The unit of the last interstitial show the network received.
    std::string lastShown() {
        const auto shows = ads.topOn().calls().of("interstitial.show");
        return shows.empty() ? "" : std::string(tavo::platform::textOf(shows.back().unit));
    }
    int32_t storedIndex() { return prefs.getInt("last_show_index_p", -1); }

    tavo::platform::SceneObject object = scene.create();
    testsupport::RecordingAdvertListener listener;
};

TEST_F(PlacementTest, RotationContinuesAfterTheIndexWrittenAtTheLastSelection) {
    prefs.setInt("appruncount", 1);
    startWith(3, "Rotate");
    loadAll(3);
    struct Step {
        const char* shown;
        int32_t stored;  // after the show
    };
    for (const Step& s : {Step{"u0", -1}, Step{"u1", 0}, Step{"u2", 1}, Step{"u0", 2}}) {
        ASSERT_TRUE(placement("p")->show(object, nullptr));
        EXPECT_EQ(lastShown(), s.shown);
        EXPECT_EQ(storedIndex(), s.stored);
        ads.topOn().interstitial().raise(TopOnInterstitialEvent::Loaded,
                                         s.shown);  // the shown ad's successor
        deliver();
    }

    // The next run: the last show (u0) was never written, so the rotation goes on after u2's index.
    tavo::SdkStateReset::resetAll();
    startWith(3, "Rotate");
    loadAll(3);
    ads.clearCalls();
    ASSERT_TRUE(placement("p")->show(object, nullptr));
    EXPECT_EQ(lastShown(), "u0");
    ASSERT_TRUE(placement("p")->show(object, nullptr));
    EXPECT_EQ(lastShown(), "u1");
    EXPECT_EQ(storedIndex(), 0);
}

TEST_F(PlacementTest, SelectionRuleTable) {
    struct Case {
        const char* model;
        int count;
        int32_t stored;  // preference before, -1: absent
        int32_t expected;
    };
    for (const Case& k :
         {Case{"Priority", 3, 2, 0}, Case{"Rotate", 3, -1, 0}, Case{"Rotate", 3, 0, 1},
          Case{"Rotate", 3, 2, 0}, Case{"Rotate", 3, 3, 0},  // the list shrank below the index
          Case{"Rotate", 3, 7, 0}, Case{"Random", 1, -1, 0}, Case{"rotate", 3, 1, 0}}) {
        SCOPED_TRACE(std::string(k.model) + " stored " + std::to_string(k.stored));
        tavo::SdkStateReset::resetAll();
        if (k.stored >= 0)
            prefs.setInt("last_show_index_p", k.stored);
        else
            prefs.remove("last_show_index_p");
        startWith(k.count, k.model);
        EXPECT_EQ(placement("p")->CurrentShowIndexByShowType(), k.expected);
    }
}

TEST_F(PlacementTest, RandomChoiceIsUniformOverTheControllersAndSeedable) {
    startWith(3, "Random");
    AdvertPlacement::seedRandom(42);
    std::vector<int32_t> first;
    for (int i = 0; i < 60; ++i) first.push_back(placement("p")->CurrentShowIndexByShowType());
    AdvertPlacement::seedRandom(42);
    std::vector<int> seen(3, 0);
    for (int i = 0; i < 60; ++i) {
        const int32_t v = placement("p")->CurrentShowIndexByShowType();
        ASSERT_EQ(v, first[static_cast<std::size_t>(i)]);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        ++seen[static_cast<std::size_t>(v)];
    }
    for (int n : seen) EXPECT_GT(n, 5);
}

TEST_F(PlacementTest, PriorityShowsTheFirstLoadedAndAsksTheOnesBeforeItToLoad) {
    startWith(2, "Priority");
    ASSERT_TRUE(placement("p")->load(object, &listener));
    ads.topOn().interstitial().raise(TopOnInterstitialEvent::LoadFailed, "u0", {"3", "No fill"});
    ads.topOn().interstitial().raise(TopOnInterstitialEvent::Loaded, "u1");
    deliver();
    ads.clearCalls();
    log.clear();

    EXPECT_TRUE(placement("p")->show(object, nullptr));
    EXPECT_EQ(ads.topOn().calls().operations(), (Lines{"interstitial.load", "interstitial.show"}));
    EXPECT_EQ(ads.topOn().calls().of("interstitial.load").at(0).unit, std::optional<std::string>("u0"));
    EXPECT_EQ(lastShown(), "u1");
    EXPECT_EQ(placement("p")->lastIndex(), 1);
    EXPECT_TRUE(log.has("TAVOMSG AdvertPlacement adver AdvertPlacement show get show index 0"));
    EXPECT_TRUE(log.has("TAVOMSG AdvertPlacement adver AdvertPlacement show index 0 Loaded false"));
}

TEST_F(PlacementTest, LaunchGateHoldsUntilTheConfiguredRun) {
    startWith(1, "Priority", 3);
    prefs.setInt("appruncount", 2);
    EXPECT_FALSE(placement("p")->load(object, &listener));
    EXPECT_FALSE(placement("p")->loadAndShow(object, &listener));
    EXPECT_FALSE(placement("p")->show(object, &listener));
    EXPECT_EQ(ads.topOn().calls().count("interstitial.load"), 0u);
    EXPECT_EQ(log.count("TAVOMSG AdvertPlacement adver AdvertPlacement loadAndShow with invalid launch time, "
                        "validtime 3 launchtimes 2"),
              2);
    EXPECT_TRUE(
        log.has("TAVOMSG AdvertPlacement adver AdvertPlacement show with invalid launch time, validtime 3 "
                "launchtimes 2"));
    EXPECT_TRUE(log.errors().empty());  // the gate is information, not an error

    prefs.setInt("appruncount", 3);
    EXPECT_TRUE(placement("p")->load(object, &listener));
    EXPECT_EQ(ads.topOn().calls().count("interstitial.load"), 1u);
}

TEST_F(PlacementTest, SwitchedOffPlacementRefusesLoadAndShowButStillClosesAndHides) {
    start(adConfig({placeEntry("b", "Banner", {adEntry("TopOn", "tb")}, "Priority", 0, false)}));
    tavo::AdvertPlacement* b = placement("b");
    EXPECT_FALSE(b->load(object, &listener));
    EXPECT_FALSE(b->loadAndShow(object, &listener));
    EXPECT_FALSE(b->show(object, &listener));
    EXPECT_EQ(log.errors(),
              (Lines{"TAVOMSG AdvertPlacement adver AdvertPlacement loadAndShow with ifShow false",
                     "TAVOMSG AdvertPlacement adver AdvertPlacement loadAndShow with ifShow false",
                     "TAVOMSG AdvertPlacement adver AdvertPlacement show with ifShow false"}));
    EXPECT_TRUE(b->close());
    EXPECT_TRUE(b->hide());
    EXPECT_EQ(
        ads.topOn().calls().operations(),
        (Lines{"setChannel", "setDebugLog", "init", "banner.setListener", "banner.remove", "banner.hide"}));
}

TEST_F(PlacementTest, PlacementWithoutControllersSaysSo) {
    start(adConfig({placeEntry("s", "Splash", {adEntry("Admob", "x")})}));
    log.clear();
    EXPECT_FALSE(placement("s")->load(object, &listener));
    EXPECT_FALSE(placement("s")->isLoaded());
    EXPECT_FALSE(placement("s")->show(object, &listener));
    EXPECT_EQ(log.errors(), (Lines{"TAVOMSG AdvertPlacement adver load no controller ",
                                   "TAVOMSG AdvertPlacement adver isLoaded no controller ",
                                   "TAVOMSG AdvertPlacement adver isLoaded no controller ",
                                   "TAVOMSG AdvertPlacement adver AdvertPlacement show isLoaded false"}));
}

TEST_F(PlacementTest, IsLoadedAsksEveryControllerSoEachExpiredOneReloads) {
    start(adConfig(
        {placeEntry("p", "Interstitial", {adEntry("TopOn", "u0", 10), adEntry("TopOn", "u1", 10)})}));
    EXPECT_FALSE(placement("p")->isLoaded());  // never loaded: both expired, both asked to load
    EXPECT_EQ(ads.topOn().calls().count("interstitial.load"), 2u);
}

TEST_F(PlacementTest, EventsReachTheGameListenerButErrorsStayInThePlacement) {
    start(adConfig({placeEntry("v", "RewardVideo", {adEntry("TopOn", "r0")})}));
    ASSERT_TRUE(placement("v")->load(object, &listener));
    ads.topOn().rewarded().raise(tavo::platform::TopOnRewardedEvent::LoadFailed, "r0", {"2", "timeout"});
    ads.topOn().rewarded().raise(tavo::platform::TopOnRewardedEvent::Loaded, "r0");
    deliver();
    ASSERT_TRUE(placement("v")->show(object, nullptr));  // a null listener keeps the one given before
    for (auto e :
         {tavo::platform::TopOnRewardedEvent::PlayStarted, tavo::platform::TopOnRewardedEvent::Clicked,
          tavo::platform::TopOnRewardedEvent::Reward, tavo::platform::TopOnRewardedEvent::Closed})
        ads.topOn().rewarded().raise(e, "r0");
    deliver();

    EXPECT_EQ(listener.events,
              (Lines{"loaded 5 v", "showed 5 v", "clicked 5 v", "rewarded 5 v", "finished 5 v"}));
    EXPECT_EQ(placement("v")->lastError(), std::optional<std::string>("timeout"));
    EXPECT_TRUE(placement("v")->ifRewarded());
    EXPECT_TRUE(log.has("TAVOMSG AdvertPlacement adver  placement v onAdError timeout"));
    EXPECT_TRUE(log.has("TAVOMSG AdvertPlacement adver  placement v onAdRewarded"));
}

TEST_F(PlacementTest, AListenerDestroyedAfterItWasGivenIsNoLongerCalled) {
    start(adConfig({placeEntry("p", "Interstitial", {adEntry("TopOn", "u0")})}));
    {
        testsupport::RecordingAdvertListener shortLived;
        ASSERT_TRUE(placement("p")->load(object, &shortLived));
        EXPECT_EQ(placement("p")->listener(), &shortLived);
    }
    EXPECT_EQ(placement("p")->listener(), nullptr);
    ads.topOn().interstitial().raise(TopOnInterstitialEvent::Loaded, "u0");
    deliver();  // reaches the placement, and no one else
    EXPECT_TRUE(placement("p")->isLoaded());
}

TEST_F(PlacementTest, ControllerIndexAndNextIndex) {
    startWith(3, "Priority");
    tavo::AdvertPlacement* p = placement("p");
    EXPECT_EQ(p->getNextControllerIndex(0), 1);
    EXPECT_EQ(p->getNextControllerIndex(2), 0);
    EXPECT_EQ(p->getNextControllerIndex(-7), 0);
    EXPECT_EQ(p->getControllerIndex(p->controllers()[2].get()), 2);
    EXPECT_EQ(p->getControllerIndex(nullptr), -1);
}
