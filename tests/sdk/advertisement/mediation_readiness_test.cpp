// Readiness follows the networks: a unit counts as loaded only while its network holds an ad it can show,
// a failed show goes on to the placement's next unit, and each impression is reported once, also after a
// configuration was applied a second time.

#include <gtest/gtest.h>

#include "support/MediationConfig.h"
#include "support/MediationFixture.h"
#include "tavo/AdvertBaseController.h"
#include "tavo/AdvertInspector.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/adnetworks/AdNetworks.h"

using tavo::platform::TopOnInterstitialEvent;
using testsupport::adConfig;
using testsupport::adEntry;
using testsupport::placeEntry;
using Lines = std::vector<std::string>;

namespace {

class MediationReadiness : public testsupport::MediationFixture {
  protected:
    std::size_t count(const std::string& report) {
        std::size_t n = 0;
        for (const auto& r : reports()) n += r == report;
        return n;
    }
    void topOnLoaded(const std::string& unit) {
        ads.topOn().interstitial().raise(TopOnInterstitialEvent::Loaded, unit);
        deliver();
    }

    tavo::platform::SceneObject object = scene.create();
    testsupport::RecordingAdvertListener listener;
};

// "showTimes" 0: nothing reloads a shown ad by itself, so the unit must stop counting as loaded once the
// network used its ad up; the next load request fetches a fresh one.
TEST_F(MediationReadiness, ShownTopOnAdIsUsedUpAndTheNextLoadFetchesAnother) {
    start(adConfig({placeEntry("it", "Interstitial", {adEntry("TopOn", "t1", 3000, 0)})}));
    ASSERT_TRUE(placement("it")->load(object, &listener));
    topOnLoaded("t1");
    ASSERT_TRUE(placement("it")->isLoaded());
    ASSERT_TRUE(placement("it")->show(object, nullptr));
    EXPECT_FALSE(placement("it")->isLoaded());
    EXPECT_FALSE(placement("it")->show(object, nullptr));  // no show the network would ignore
    ASSERT_TRUE(placement("it")->load(object, &listener));
    EXPECT_EQ(ads.topOn().calls().operations(),
              (Lines{"setChannel", "setDebugLog", "init", "interstitial.setListener", "interstitial.load",
                     "interstitial.show", "interstitial.load"}));
    topOnLoaded("t1");
    EXPECT_TRUE(placement("it")->isLoaded());
}

// A show the network fails after the unit accepted it: the unit reloads and the placement shows its next
// loaded unit, so the level end still gets an ad on screen.
TEST_F(MediationReadiness, FailedShowGoesOnToTheNextLoadedUnit) {
    start(adConfig(
        {placeEntry("it", "Interstitial", {adEntry("TopOn", "t1", 0, 0), adEntry("Admob", "a1", 0, 0)})}));
    ASSERT_TRUE(placement("it")->load(object, &listener));
    topOnLoaded("t1");
    ASSERT_TRUE(
        ads.admob().raise(tavo::platform::AdFormat::Interstitial, "a1", tavo::platform::AdmobEvent::Loaded));
    deliver();
    forget();
    ASSERT_TRUE(placement("it")->show(object, nullptr));
    ads.topOn().interstitial().raise(TopOnInterstitialEvent::ShowFailed, "t1", {"4", "Ad has expired"});
    deliver();
    EXPECT_EQ(ads.topOn().calls().operations(), (Lines{"interstitial.show", "interstitial.load"}));
    EXPECT_EQ(ads.admob().calls().operations(), (Lines{"interstitial.show"}));
    EXPECT_EQ(placement("it")->lastIndex(), 1);
    EXPECT_EQ(placement("it")->lastError(), std::optional<std::string>("Ad has expired"));
    EXPECT_TRUE(
        log.has("TAVOMSG AdvertPlacement adver AdvertPlacement show failed, showing index 1 instead"));
}

// A second configuration keeps the first one's placements alive in the backup map; their TopOn controllers
// of the same unit ids must not hear the ads the new controllers request and show.
TEST_F(MediationReadiness, SecondConfigurationReportsEachTopOnImpressionOnce) {
    const std::string config = adConfig({placeEntry("it", "Interstitial", {adEntry("TopOn", "t1")})});
    tavo::AdvertManager* manager = start(config);
    ASSERT_TRUE(placement("it")->load(object, &listener));
    topOnLoaded("t1");
    tavo::AdvertPlacement* old = placement("it");
    ASSERT_TRUE(manager->libInitByJConfigText(config));
    ASSERT_NE(placement("it"), old);
    testsupport::RecordingAdvertListener fresh;
    forget();
    listener.events.clear();

    ASSERT_TRUE(placement("it")->load(object, &fresh));
    topOnLoaded("t1");
    ASSERT_TRUE(placement("it")->show(object, nullptr));
    for (auto e : {TopOnInterstitialEvent::Shown, TopOnInterstitialEvent::Closed})
        ads.topOn().interstitial().raise(e, "t1");
    deliver();
    const std::string R = "TopOn-Interstitial reporter,unity|ad-id,t1|event-name,";
    EXPECT_EQ(count(R + "onAdReady"), 1u);
    EXPECT_EQ(count(R + "onAdShow"), 1u);
    EXPECT_EQ(count(R + "onAdClosed|event-value,AdClosed"), 1u);
    EXPECT_EQ(fresh.events, (Lines{"loaded 3 it", "showed 3 it", "finished 3 it"}));
    EXPECT_EQ(listener.events, Lines{});  // the superseded placement's listener heard nothing
}

// Unity Ads reports started and finished by placement id to every listener: only the unit that asked for the
// show reports it, also when a superseded configuration's unit has the same id.
TEST_F(MediationReadiness, SecondConfigurationReportsEachUnityImpressionOnce) {
    const std::string config = adConfig({placeEntry("it", "Interstitial", {adEntry("Unity", "video")})});
    tavo::AdvertManager* manager = start(config);
    ASSERT_TRUE(manager->libInitByJConfigText(config));
    forget();
    ASSERT_TRUE(placement("it")->load(object, &listener));
    ads.unityAds().raiseReady("video");
    deliver();
    ASSERT_TRUE(placement("it")->show(object, nullptr));
    ads.unityAds().raiseStart("video");
    ads.unityAds().raiseFinish("video", tavo::platform::UnityAdsShowResult::Finished);
    deliver();
    const std::string R = "Unity-Interstitial reporter,unity|ad-id,video|event-name,";
    EXPECT_EQ(count(R + "onAdShow"), 1u);
    EXPECT_EQ(count(R + "onAdClosed|event-value,AdvertUnityInterstitial Finished"), 1u);
    EXPECT_EQ(listener.events, (Lines{"loaded 3 it", "showed 3 it", "finished 3 it"}));
}

// A failed Unity banner load is retried by the next show, which answers false until a banner is on screen;
// hide takes the banner off the screen and the next show brings it back.
TEST_F(MediationReadiness, UnityBannerRetriesAFailedLoadAndHides) {
    start(adConfig({placeEntry("b", "Banner", {adEntry("Unity", "banner")})}));
    tavo::AdvertPlacement* b = placement("b");
    ASSERT_TRUE(b->load(object, &listener));
    ASSERT_TRUE(ads.unityAds().raiseBannerError("no banner"));
    ads.unityAds().raiseReady("banner");  // a full-screen ad of the same id is no banner
    deliver();
    tavo::AdvertBaseController* c = controller("b");
    EXPECT_FALSE(c->Loaded());
    forget();
    EXPECT_FALSE(c->show(object, b));
    EXPECT_EQ(ads.unityAds().calls().operations(), (Lines{"banner.setPosition", "banner.load"}));
    ASSERT_TRUE(ads.unityAds().raiseBannerLoaded());
    deliver();  // shown once loaded
    EXPECT_EQ(ads.unityAds().calls().operations(),
              (Lines{"banner.setPosition", "banner.load", "banner.show"}));
    EXPECT_TRUE(c->hide());
    EXPECT_EQ(ads.unityAds().calls().all().back().detail, "destroy=false");
    EXPECT_TRUE(c->Loaded());
    EXPECT_TRUE(c->show(object, b));
    EXPECT_EQ(ads.unityAds().calls().operations().back(), "banner.show");
}

}  // namespace

namespace {

// The inspector's view of one unit through its life, asked without side effects.
TEST_F(MediationReadiness, InspectorFollowsAUnitThroughItsLife) {
    start(adConfig({placeEntry("it", "Interstitial", {adEntry("Admob", "a1", 60, 2)})}));
    auto unit = [&] {
        return tavo::inspectMediation(tavo::AdvertManager::Instance()).at(0).controllers.at(0);
    };
    EXPECT_EQ(unit().state, "idle");
    EXPECT_EQ(unit().secondsSinceLoad, std::nullopt);
    forget();
    EXPECT_EQ(unit().state, "idle");
    EXPECT_TRUE(lines().empty());  // asking logs nothing and loads nothing
    EXPECT_TRUE(ads.admob().calls().all().empty());

    ASSERT_TRUE(placement("it")->load(object, &listener));
    EXPECT_EQ(unit().state, "loading");
    ASSERT_TRUE(
        ads.admob().raise(tavo::platform::AdFormat::Interstitial, "a1", tavo::platform::AdmobEvent::Loaded));
    deliver();
    clock.advanceSeconds(10);
    EXPECT_EQ(unit().state, "loaded");
    EXPECT_EQ(unit().secondsSinceLoad, std::optional<int64_t>(10));
    EXPECT_EQ(unit().showsLeft, std::optional<int32_t>(2));
    clock.advanceSeconds(51);
    EXPECT_EQ(unit().state, "expired");
    clock.advanceSeconds(-51);
    ASSERT_TRUE(placement("it")->show(object, nullptr));
    ASSERT_TRUE(
        ads.admob().raise(tavo::platform::AdFormat::Interstitial, "a1", tavo::platform::AdmobEvent::Opening));
    deliver();
    EXPECT_EQ(unit().state, "showing");
    EXPECT_EQ(unit().showsLeft, std::optional<int32_t>(1));
    ASSERT_TRUE(
        ads.admob().raise(tavo::platform::AdFormat::Interstitial, "a1", tavo::platform::AdmobEvent::Closed));
    deliver();
    EXPECT_EQ(unit().state, "idle");  // used up, no show limit reached yet
    ASSERT_TRUE(placement("it")->load(object, &listener));
    ASSERT_TRUE(ads.admob().raise(tavo::platform::AdFormat::Interstitial, "a1",
                                  tavo::platform::AdmobEvent::FailedToLoad, "No fill"));
    deliver();
    EXPECT_EQ(unit().state, "failed");
    EXPECT_EQ(unit().lastError, std::optional<std::string>("No fill"));

    const auto table = tavo::formatMediation(tavo::inspectMediation(tavo::AdvertManager::Instance()));
    EXPECT_EQ(table.at(2), "it  Interstitial  Priority  launch 0 open  show on");
    EXPECT_EQ(table.at(3).substr(0, 16), "  1 Admob    a1 ");
    EXPECT_NE(table.at(3).find("failed"), std::string::npos);
    EXPECT_NE(table.at(3).find("No fill"), std::string::npos);
}

}  // namespace

namespace {

// A closed TopOn banner is removed at the network: it no longer counts as loaded, and the next show loads a
// new one, which shows itself.
TEST_F(MediationReadiness, ClosedTopOnBannerIsNotLoadedAndTheNextShowLoadsIt) {
    start(adConfig({placeEntry("b", "Banner", {adEntry("TopOn", "tb")})}));
    tavo::AdvertPlacement* b = placement("b");
    ASSERT_TRUE(b->load(object, &listener));
    ads.topOn().banner().raise(tavo::platform::TopOnBannerEvent::Loaded, "tb");
    deliver();
    ASSERT_TRUE(b->isLoaded());
    EXPECT_TRUE(b->close());
    EXPECT_FALSE(b->isLoaded());
    forget();
    EXPECT_FALSE(controller("b")->show(object, b));
    ads.topOn().banner().raise(tavo::platform::TopOnBannerEvent::Loaded, "tb");
    deliver();
    EXPECT_EQ(ads.topOn().calls().operations(), (Lines{"banner.load", "banner.show"}));
}

}  // namespace
