// Unity Ads controllers against the scripted Unity Ads client.

#include <gtest/gtest.h>

#include "internal/SdkStateReset.h"
#include "support/MediationConfig.h"
#include "support/MediationFixture.h"
#include "tavo/AdvertBaseController.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/adnetworks/AdNetworks.h"

using tavo::platform::UnityAdsShowResult;
using testsupport::adConfig;
using testsupport::adEntry;
using testsupport::placeEntry;
using Lines = std::vector<std::string>;

class UnityControllersTest : public testsupport::MediationFixture {
  protected:
    void startAll(int loadSecond = 0) {
        start(adConfig({placeEntry("i", "Interstitial", {adEntry("Unity", "video", loadSecond)}),
                        placeEntry("r", "RewardVideo", {adEntry("Unity", "rewardedVideo")}),
                        placeEntry("twin", "FullVideo", {adEntry("Unity", "video")}),
                        placeEntry("b", "Banner", {adEntry("Unity", "banner")})}));
        forget();
    }
    Lines calls() { return ads.unityAds().calls().operations(); }
    int32_t state(const char* p) { return controller(p)->state(); }

    tavo::platform::SceneObject object = scene.create();
    testsupport::RecordingAdvertListener listener;
};

TEST_F(UnityControllersTest, FullScreenLoadAsksNothingAndReadinessIsTheNetworks) {
    startAll();
    ASSERT_TRUE(placement("i")->load(object, &listener));
    EXPECT_EQ(state("i"), tavo::AdvertBaseController::STATE_LOADED);
    EXPECT_FALSE(controller("i")->Loaded());  // not ready yet
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(reports().empty());  // no "request"

    ads.unityAds().raiseReady("rewardedVideo");  // another placement id: only its own controller takes it
    deliver();
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(reports(),
              (Lines{"Unity-RewardVideo reporter,unity|ad-id,rewardedVideo|event-name,onAdReady"}));
    bridge.calls.clear();
    ads.unityAds().raiseReady("video");
    deliver();
    EXPECT_TRUE(controller("i")->Loaded());
    EXPECT_TRUE(controller("twin")->Loaded());  // the same placement id: both see it ready
    EXPECT_EQ(listener.events, (Lines{"loaded 3 i"}));
    EXPECT_EQ(reports(), (Lines{"Unity-Interstitial reporter,unity|ad-id,video|event-name,onAdReady",
                                "Unity-Interstitial reporter,unity|ad-id,video|event-name,onAdReady"}));

    ASSERT_TRUE(placement("i")->show(object, nullptr));
    ads.unityAds().raiseStart("video");
    ads.unityAds().raiseFinish("video", UnityAdsShowResult::Finished);
    deliver();
    EXPECT_EQ(calls(), (Lines{"show"}));
    EXPECT_EQ(listener.events, (Lines{"loaded 3 i", "showed 3 i", "finished 3 i"}));
    EXPECT_EQ(reports().back(),
              "Unity-Interstitial "
              "reporter,unity|ad-id,video|event-name,onAdClosed|event-value,AdvertUnityInterstitial "
              "Finished");
    EXPECT_FALSE(
        placement("i")->show(object, nullptr));  // used once; not ready again until the network says so
}

TEST_F(UnityControllersTest, RewardedOutcomesByShowResult) {
    struct Case {
        UnityAdsShowResult result;
        Lines events;
        const char* lastReport;
    };
    const std::string R = "Unity-RewardVideo reporter,unity|ad-id,rewardedVideo|event-name,";
    for (const Case& k : {Case{UnityAdsShowResult::Finished,
                               {"showed 5 r", "rewarded 5 r", "finished 5 r"},
                               "onAdClosed|event-value,AdvertUnityInterstitial Finished"},
                          Case{UnityAdsShowResult::Skipped,
                               {"showed 5 r", "finished 5 r"},
                               "onAdClosed|event-value,AdvertUnityInterstitial Skipped"},
                          Case{UnityAdsShowResult::Failed,
                               {"showed 5 r"},
                               "onAdFailed|event-value,AdvertUnityInterstitial Failed"}}) {
        SCOPED_TRACE(static_cast<int>(k.result));
        tavo::SdkStateReset::resetAll();
        listener.events.clear();
        startAll();
        ASSERT_TRUE(placement("r")->load(object, &listener));
        ads.unityAds().raiseReady("rewardedVideo");
        deliver();
        listener.events.clear();
        ASSERT_TRUE(placement("r")->show(object, nullptr));
        ads.unityAds().raiseStart("rewardedVideo");
        ads.unityAds().raiseFinish("rewardedVideo", k.result);
        deliver();
        EXPECT_EQ(listener.events, k.events);
        EXPECT_EQ(reports().back(), R + k.lastReport);
    }
}

TEST_F(UnityControllersTest, AnErrorReachesEveryFullScreenController) {
    startAll();
    for (const char* p : {"i", "r", "twin", "b"}) ASSERT_TRUE(placement(p)->load(object, &listener));
    ads.unityAds().raiseError("network down");
    deliver();
    EXPECT_EQ(state("i"), tavo::AdvertBaseController::STATE_ERROR);
    EXPECT_EQ(state("r"), tavo::AdvertBaseController::STATE_ERROR);
    EXPECT_EQ(state("twin"), tavo::AdvertBaseController::STATE_ERROR);
    EXPECT_EQ(state("b"), tavo::AdvertBaseController::STATE_LOADING);  // the banner hears only its callbacks
    EXPECT_TRUE(log.has("TAVOMSG UnityIntersController adver network down"));
    EXPECT_TRUE(log.has("TAVOMSG UnityRewardController adver network down"));
}

TEST_F(UnityControllersTest, BannerLoadShowHiddenAndClose) {
    startAll();
    tavo::AdvertPlacement* b = placement("b");
    ASSERT_TRUE(b->load(object, &listener));
    ASSERT_TRUE(b->load(object, &listener));
    EXPECT_EQ(calls(), (Lines{"banner.setPosition", "banner.load"}));
    EXPECT_EQ(ads.unityAds().calls().all().at(0).detail, "topCenter");
    ASSERT_TRUE(ads.unityAds().raiseBannerLoaded());
    ads.unityAds().raiseReady("banner");
    deliver();
    EXPECT_EQ(state("b"), tavo::AdvertBaseController::STATE_LOADED);
    ASSERT_TRUE(b->show(object, nullptr));
    ASSERT_TRUE(ads.unityAds().raiseBannerShown());
    ASSERT_TRUE(ads.unityAds().raiseBannerHidden());
    deliver();
    EXPECT_TRUE(b->hide());  // off the screen, kept
    EXPECT_TRUE(b->close());
    EXPECT_EQ(state("b"), tavo::AdvertBaseController::STATE_LOADED);
    EXPECT_EQ(calls(),
              (Lines{"banner.setPosition", "banner.load", "banner.show", "banner.hide", "banner.hide"}));
    EXPECT_EQ(ads.unityAds().calls().of("banner.hide").at(0).detail, "destroy=false");
    EXPECT_EQ(ads.unityAds().calls().all().back().detail, "destroy=true");
    EXPECT_EQ(listener.events, (Lines{"loaded 2 b", "showed 2 b", "finished 2 b"}));
    for (const char* line : {"AdvertUnityBanner On Ready", "AdvertUnityBanner Show called",
                             "AdvertUnityBanner On Start", "AdvertUnityBanner On Finish"})
        EXPECT_TRUE(log.has(std::string("TAVOMSG UnityBannerController adver ") + line)) << line;
    EXPECT_EQ(reports().back(),
              "Unity-Banner reporter,unity|ad-id,banner|event-name,onAdClosed|event-value,AdverUnityBanner "
              "On Finish");

    ASSERT_TRUE(b->load(object, &listener));
    ASSERT_TRUE(ads.unityAds().raiseBannerError("no banner"));
    deliver();
    EXPECT_EQ(state("b"), tavo::AdvertBaseController::STATE_ERROR);
    EXPECT_TRUE(log.has("TAVOMSG UnityBannerController adver no banner"));
}
