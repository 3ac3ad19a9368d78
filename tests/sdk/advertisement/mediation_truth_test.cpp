// What the mediation reports matches what reached the screen: an expired unit is reloaded and not shown, a
// banner placement keeps one unit on screen, and only the showing unit's own failed show makes the
// placement show another one.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "internal/SdkStateReset.h"
#include "support/MediationConfig.h"
#include "support/MediationFixture.h"
#include "tavo/AdvertBaseController.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/adnetworks/AdNetworks.h"

using tavo::platform::AdFormat;
using tavo::platform::AdmobEvent;
using tavo::platform::TopOnBannerEvent;
using tavo::platform::TopOnInterstitialEvent;
using tavo::platform::UnityAdsShowResult;
using testsupport::adConfig;
using testsupport::adEntry;
using testsupport::placeEntry;
using Lines = std::vector<std::string>;

namespace {

class MediationTruth : public testsupport::MediationFixture {
  protected:
    std::size_t count(const std::string& report) {
        const auto r = reports();
        return static_cast<std::size_t>(std::count(r.begin(), r.end(), report));
    }
    std::size_t onScreen(const std::string& name) {
        std::size_t n = 0;
        for (const auto& c : placement(name)->controllers()) n += c->onScreen();
        return n;
    }

    tavo::platform::SceneObject object = scene.create();
    testsupport::RecordingAdvertListener listener;
};

}  // namespace

// A unit is usable only while its network still holds the ad: past the network's lifetime it is "expired"
// even with no cache time of its own, and asking for it starts a fresh load instead of a show that would
// fail.
TEST_F(MediationTruth, PastItsNetworksLifetimeAUnitIsExpiredAndReloads) {
    struct Case {
        const char* network;
        int32_t lifetime;
        const char* load;  // the network call a reload makes
    };
    const Case cases[] = {
        {"Admob", 3600, "interstitial.load"}, {"TopOn", 1800, "interstitial.load"}, {"Unity", 3600, "load"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        tavo::SdkStateReset::resetAll();
        start(adConfig({placeEntry("it", "Interstitial", {adEntry(c.network, "u1", 0, 0)})}));
        ASSERT_TRUE(placement("it")->load(object, &listener));
        const std::string network = c.network;
        if (network == "Admob")
            ASSERT_TRUE(ads.admob().raise(AdFormat::Interstitial, "u1", AdmobEvent::Loaded));
        else if (network == "TopOn")
            ads.topOn().interstitial().raise(TopOnInterstitialEvent::Loaded, "u1");
        else
            ads.unityAds().raiseReady("u1");
        deliver();
        tavo::AdvertBaseController* unit = controller("it");
        EXPECT_EQ(unit->networkAdLifetimeSeconds(), c.lifetime);
        clock.advanceSeconds(c.lifetime - 1);
        EXPECT_EQ(unit->inspectState(), "loaded");
        clock.advanceSeconds(1);
        EXPECT_EQ(unit->inspectState(), "expired");
        EXPECT_EQ(unit->nextShow(), "reload");
        forget();
        EXPECT_FALSE(placement("it")->show(object, nullptr));
        const auto& calls = network == "Admob"   ? ads.admob().calls()
                            : network == "TopOn" ? ads.topOn().calls()
                                                 : ads.unityAds().calls();
        EXPECT_EQ(calls.count(c.load), 1u);
        EXPECT_EQ(calls.count(network == "Unity" ? "show" : "interstitial.show"), 0u);
        ads.clearCalls();
    }
}

// Unity Ads: an expired unit asks the network for a fresh ad and is not usable while the network still
// answers is-ready for the old one; it is ready again only at the network's next ready event.
TEST_F(MediationTruth, ExpiredUnityUnitLoadsAfreshAndWaitsForTheNetwork) {
    start(adConfig({placeEntry("it", "Interstitial", {adEntry("Unity", "video", 60)})}));
    ASSERT_TRUE(placement("it")->load(object, &listener));
    ads.unityAds().raiseReady("video");
    deliver();
    tavo::AdvertBaseController* unit = controller("it");
    ASSERT_TRUE(unit->Loaded());
    const int64_t firstLoad = unit->loadDate();
    for (double step : {61.0, -3600.0}) {  // past "loadSecond"; the wall clock set back behind the load
        SCOPED_TRACE(step);
        clock.advanceSeconds(step);
        forget();
        EXPECT_FALSE(unit->Loaded());
        EXPECT_FALSE(unit->Loaded());  // a second question sends no second load
        EXPECT_EQ(ads.unityAds().calls().operations(), (Lines{"load"}));
        EXPECT_EQ(reports(), (Lines{"Unity-Interstitial reporter,unity|ad-id,video|event-name,request"}));
        EXPECT_EQ(unit->inspectState(), "loading");
        EXPECT_FALSE(placement("it")->show(object, nullptr));
        EXPECT_EQ(ads.unityAds().calls().count("show"), 0u);
        ads.unityAds().raiseReady("video");
        deliver();
        EXPECT_TRUE(unit->Loaded());
        EXPECT_NE(unit->loadDate(), firstLoad);
        ads.clearCalls();
    }
}

// Two banners at once: the placement's first unit misses, the second is shown, then the first unit's reload
// (started by the show) succeeds. The same when both were preloaded and the second loaded first. At most one
// unit of the placement is on screen.
TEST_F(MediationTruth, ABannerPlacementKeepsOneUnitOnScreen) {
    for (bool preloadedInOtherOrder : {false, true}) {
        SCOPED_TRACE(preloadedInOtherOrder);
        tavo::SdkStateReset::resetAll();
        start(adConfig({placeEntry("b", "Banner", {adEntry("TopOn", "tb"), adEntry("Admob", "ab")})}));
        ASSERT_TRUE(placement("b")->load(object, &listener));
        if (preloadedInOtherOrder) {
            placement("b")->showWhenLoaded();  // the game asked for the banner before any unit loaded
            ASSERT_TRUE(ads.admob().raise(AdFormat::Banner, "ab", AdmobEvent::Loaded));
            deliver();
            EXPECT_EQ(onScreen("b"), 0u);  // AdMob views show only when asked to
            ads.topOn().banner().raise(TopOnBannerEvent::Loaded, "tb");  // shows itself: the game wants one
            deliver();
            ASSERT_EQ(onScreen("b"), 1u);
            ads.admob().raise(AdFormat::Banner, "ab", AdmobEvent::Loaded);  // a refresh of the AdMob view
            deliver();
            EXPECT_EQ(onScreen("b"), 1u);
            EXPECT_TRUE(placement("b")->show(object, nullptr));  // TopOn is first and loaded: shown again
        } else {
            ads.topOn().banner().raise(TopOnBannerEvent::LoadFailed, "tb");
            ASSERT_TRUE(ads.admob().raise(AdFormat::Banner, "ab", AdmobEvent::Loaded));
            deliver();
            EXPECT_TRUE(placement("b")->show(object, nullptr));  // TopOn is asked to load, AdMob shows
            EXPECT_TRUE(controller("b", 1)->onScreen());
            ads.topOn().banner().raise(TopOnBannerEvent::Loaded, "tb");
            deliver();
        }
        EXPECT_EQ(onScreen("b"), 1u);
        EXPECT_EQ(controller("b", 1)->inspectState(), preloadedInOtherOrder ? "loaded" : "showing");
        EXPECT_EQ(controller("b", 0)->inspectState(), preloadedInOtherOrder ? "showing" : "loaded");
        ads.clearCalls();
    }
    // Preloaded alone, a TopOn banner stays off screen until the game asks for it.
    tavo::SdkStateReset::resetAll();
    start(adConfig({placeEntry("b2", "Banner", {adEntry("TopOn", "tb2")})}));
    ASSERT_TRUE(placement("b2")->load(object, &listener));
    ads.topOn().banner().raise(TopOnBannerEvent::Loaded, "tb2");
    deliver();
    EXPECT_EQ(onScreen("b2"), 0u);
    ASSERT_TRUE(placement("b2")->show(object, nullptr));
    EXPECT_EQ(onScreen("b2"), 1u);
}

// A banner the game hid stays hidden: neither a later load error of the unit (a refresh without fill) nor its
// reload brings it back, and no full-screen fallback is armed by a banner show.
TEST_F(MediationTruth, AHiddenBannerStaysHiddenThroughErrorsAndReloads) {
    start(adConfig({placeEntry("b", "Banner", {adEntry("Admob", "ab"), adEntry("TopOn", "tb")})}));
    ASSERT_TRUE(placement("b")->load(object, &listener));
    ASSERT_TRUE(ads.admob().raise(AdFormat::Banner, "ab", AdmobEvent::Loaded));
    deliver();
    ASSERT_TRUE(placement("b")->show(object, nullptr));
    EXPECT_EQ(placement("b")->showing(), nullptr);  // banners send no shown event: nothing waits for one
    ASSERT_TRUE(placement("b")->hide());
    ads.clearCalls();
    ASSERT_TRUE(ads.admob().raise(AdFormat::Banner, "ab", AdmobEvent::FailedToLoad, "No fill"));
    ads.topOn().banner().raise(TopOnBannerEvent::Loaded, "tb");  // a load the show started, completing late
    deliver();
    EXPECT_EQ(onScreen("b"), 0u);
    EXPECT_EQ(ads.admob().calls().count("banner.show"), 0u);
    EXPECT_EQ(ads.topOn().calls().count("banner.show") + ads.topOn().calls().count("banner.showAgain"), 0u);
}

// A refresh without fill of the banner on screen keeps it there, loaded; it is reported.
TEST_F(MediationTruth, ARefreshWithoutFillKeepsTheBannerOnScreen) {
    start(adConfig({placeEntry("b", "Banner", {adEntry("Admob", "ab")})}));
    ASSERT_TRUE(placement("b")->load(object, &listener));
    ASSERT_TRUE(ads.admob().raise(AdFormat::Banner, "ab", AdmobEvent::Loaded));
    deliver();
    ASSERT_TRUE(placement("b")->show(object, nullptr));
    forget();
    ASSERT_TRUE(ads.admob().raise(AdFormat::Banner, "ab", AdmobEvent::FailedToLoad, "No fill"));
    deliver();
    EXPECT_EQ(controller("b")->inspectState(), "showing");
    EXPECT_TRUE(controller("b")->Loaded());
    EXPECT_EQ(
        reports(),
        (Lines{"Admob-Banner reporter,unity|ad-id,ab|event-name,onAdFailed|event-value,errcode No fill"}));
}

// A Unity Ads error names no placement: arriving between a Unity show and its start, it is no failure of
// that show, so the placement does not show its TopOn unit as well. One impression, one shown callback.
TEST_F(MediationTruth, AUnityErrorDuringAShowIsNotThatShowsFailure) {
    start(adConfig({placeEntry("it", "Interstitial", {adEntry("Unity", "video"), adEntry("TopOn", "t1")})}));
    ASSERT_TRUE(placement("it")->load(object, &listener));
    ads.unityAds().raiseReady("video");
    ads.topOn().interstitial().raise(TopOnInterstitialEvent::Loaded, "t1");
    deliver();
    bool outcome = false;
    int outcomes = 0;
    placement("it")->setShowOutcome([&](bool shown) {
        outcome = shown;
        ++outcomes;
    });
    ASSERT_TRUE(placement("it")->show(object, nullptr));
    listener.events.clear();
    ads.unityAds().raiseError("Network error");
    ads.unityAds().raiseStart("video");
    ads.unityAds().raiseFinish("video", UnityAdsShowResult::Finished);
    deliver();
    EXPECT_EQ(ads.topOn().calls().count("interstitial.show"), 0u);
    EXPECT_EQ(listener.events, (Lines{"showed 3 it", "finished 3 it"}));
    EXPECT_EQ(outcomes, 1);
    EXPECT_TRUE(outcome);

    // The unit's own failed show does go on to the TopOn unit, and the outcome waits for its shown event.
    ads.unityAds().raiseReady("video");
    deliver();
    placement("it")->setShowOutcome([&](bool shown) {
        outcome = shown;
        ++outcomes;
    });
    ASSERT_TRUE(placement("it")->show(object, nullptr));
    ads.unityAds().raiseFinish("video", UnityAdsShowResult::Failed);
    deliver();
    EXPECT_EQ(ads.topOn().calls().count("interstitial.show"), 1u);
    EXPECT_EQ(outcomes, 1);
    ads.topOn().interstitial().raise(TopOnInterstitialEvent::Shown, "t1");
    deliver();
    EXPECT_EQ(outcomes, 2);
    EXPECT_TRUE(outcome);
}

// The host's periodic call reloads an ad that expired while nobody asked for it, so a level end an hour
// later finds a fresh one; placements never loaded, loading, or without an ad are left alone.
TEST_F(MediationTruth, ExpiredAdsAreReloadedBeforeTheyAreAskedFor) {
    tavo::AdvertManager* manager =
        start(adConfig({placeEntry("it", "Interstitial", {adEntry("TopOn", "t1"), adEntry("Admob", "a1")}),
                        placeEntry("never", "Interstitial", {adEntry("TopOn", "t9", 60)})}));
    ASSERT_TRUE(placement("it")->load(object, &listener));
    ads.topOn().interstitial().raise(TopOnInterstitialEvent::Loaded, "t1");
    deliver();  // the AdMob unit stays loading
    clock.advanceSeconds(1799);
    ads.clearCalls();
    EXPECT_EQ(manager->reloadExpired(), 0);
    clock.advanceSeconds(1);
    EXPECT_EQ(manager->reloadExpired(), 1);
    EXPECT_EQ(ads.topOn().calls().operations(), (Lines{"interstitial.load"}));
    EXPECT_EQ(ads.admob().calls().count("interstitial.load"), 0u);
    EXPECT_EQ(manager->reloadExpired(), 0);  // loading now: asked once
    ads.topOn().interstitial().raise(TopOnInterstitialEvent::Loaded, "t1");
    deliver();
    EXPECT_EQ(controller("it")->inspectState(), "loaded");
}

// What an impression earned, as each network estimates it, reaches analytics as the unit's "onAdPaid" event.
TEST_F(MediationTruth, EachNetworksImpressionValueIsReported) {
    start(adConfig({placeEntry("it", "Interstitial", {adEntry("TopOn", "t1")}),
                    placeEntry("rv", "RewardVideo", {adEntry("Unity", "rewardedVideo")})}));
    ASSERT_TRUE(placement("it")->load(object, &listener));
    ads.topOn().interstitial().raise(TopOnInterstitialEvent::Loaded, "t1");
    ads.unityAds().raiseReady("rewardedVideo");
    deliver();
    ASSERT_TRUE(placement("it")->show(object, nullptr));
    ASSERT_TRUE(placement("rv")->show(object, nullptr));
    tavo::platform::AdImpressionValue value;
    value.revenue = 0.006;
    forget();
    ads.topOn().interstitial().raiseRevenue("t1", value);
    ads.unityAds().raiseRevenue("rewardedVideo", value);
    deliver();
    EXPECT_EQ(reports(),
              (Lines{"TopOn-Interstitial reporter,unity|ad-id,t1|event-name,onAdPaid|event-value,6000 USD",
                     "Unity-RewardVideo reporter,unity|ad-id,rewardedVideo|event-name,onAdPaid|event-value,"
                     "6000 USD"}));
}

// A show the network refuses for now (the application in the background, another full-screen ad on screen)
// leaves the unit's ad loaded: no fresh load throws it away; any other failed show loads a fresh one.
TEST_F(MediationTruth, AShowRefusedForNowKeepsTheLoadedAd) {
    struct Case {
        const char* network;
        bool keeps;
        std::function<void(tavo::platform::AdNetworks&)> refuse;
    };
    const Case cases[] = {
        {"Admob", true,
         [](tavo::platform::AdNetworks& n) {
             n.admob().raise(AdFormat::Interstitial, "u1", AdmobEvent::FailedToShow,
                             "The app is not in the foreground.",
                             tavo::platform::AdmobAdError::APP_NOT_IN_FOREGROUND);
         }},
        {"Admob", false,
         [](tavo::platform::AdNetworks& n) {
             n.admob().raise(AdFormat::Interstitial, "u1", AdmobEvent::FailedToShow, "Internal error", 0);
         }},
        {"TopOn", true,
         [](tavo::platform::AdNetworks& n) {
             n.topOn().interstitial().raise(
                 TopOnInterstitialEvent::ShowFailed, "u1",
                 {tavo::platform::TOPON_ANOTHER_AD_SHOWING, "Another full-screen ad is showing"});
         }},
        {"TopOn", false,
         [](tavo::platform::AdNetworks& n) {
             n.topOn().interstitial().raise(TopOnInterstitialEvent::ShowFailed, "u1",
                                            {"4", "Ad has expired"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.network) + (c.keeps ? " keeps" : " reloads"));
        tavo::SdkStateReset::resetAll();
        start(adConfig({placeEntry("it", "Interstitial", {adEntry(c.network, "u1")})}));
        ASSERT_TRUE(placement("it")->load(object, &listener));
        if (std::string(c.network) == "Admob")
            ASSERT_TRUE(ads.admob().raise(AdFormat::Interstitial, "u1", AdmobEvent::Loaded));
        else
            ads.topOn().interstitial().raise(TopOnInterstitialEvent::Loaded, "u1");
        deliver();
        ASSERT_TRUE(placement("it")->show(object, nullptr));
        ads.clearCalls();
        c.refuse(ads);
        deliver();
        const auto& calls = std::string(c.network) == "Admob" ? ads.admob().calls() : ads.topOn().calls();
        EXPECT_EQ(calls.count("interstitial.load"), c.keeps ? 0u : 1u);
        ads.clearCalls();
    }
}
